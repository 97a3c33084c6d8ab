#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"

using namespace brevanto::dispatch;
using namespace std::chrono_literals;

namespace {
// Waits (real time, bounded) until pred holds; the queue's own thread runs
// the work, so the test needs to give it a moment.
template <class P>
bool eventually(P pred) {
    for (int i = 0; i < 2000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return pred();
}
} // namespace

TEST(SerialQueue, RunsWorkInSubmissionOrderOnItsOwnNamedThread) {
    SerialQueue q("com.brevanto.print.test");
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i) q.async([&seen, i] { seen.push_back(i); });
    std::string name = q.sync([] { return currentThreadName(); });
    ASSERT_EQ(seen.size(), 100u); // sync is a barrier behind the earlier work
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_EQ(name, "com.brevanto.pr"); // the kernel keeps 15 bytes
}

TEST(SerialQueue, SyncFromManyThreadsSerialises) {
    SerialQueue q("q");
    int counter = 0; // touched only on the queue
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) q.sync([&] { ++counter; });
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(q.sync([&] { return counter; }), 4000);
}

TEST(SerialQueue, SyncReturnsValuesPassesExceptionsAndNestsWithoutDeadlock) {
    SerialQueue q("q");
    EXPECT_EQ(q.sync([] { return 42; }), 42);
    EXPECT_THROW(q.sync([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(q.sync([&] { return q.sync([] { return 7; }); }), 7);
    EXPECT_FALSE(q.isCurrent());
    EXPECT_TRUE(q.sync([&] { return q.isCurrent(); }));
}

TEST(SerialQueue, AsyncAfterRunsAtItsDeadlineAfterDueWork) {
    auto clock = std::make_shared<ManualClock>();
    SerialQueue q("q", clock);
    std::vector<std::string> seen;
    std::mutex m;
    auto add = [&](std::string s) { std::lock_guard g(m); seen.push_back(std::move(s)); };
    q.asyncAfter(2s, [&] { add("late"); });
    q.asyncAfter(1s, [&] { add("early"); });
    q.async([&] { add("now"); });
    q.sync([] {});
    { std::lock_guard g(m); EXPECT_EQ(seen, std::vector<std::string>{"now"}); }
    clock->advance(1500ms);
    ASSERT_TRUE(eventually([&] { std::lock_guard g(m); return seen.size() == 2; }));
    clock->advance(1s);
    ASSERT_TRUE(eventually([&] { std::lock_guard g(m); return seen.size() == 3; }));
    std::lock_guard g(m);
    EXPECT_EQ(seen, (std::vector<std::string>{"now", "early", "late"}));
}

TEST(RepeatingTimer, LateFiringsMergeIntoOne) {
    auto clock = std::make_shared<ManualClock>();
    SerialQueue q("q", clock);
    std::atomic<int> fired{0};
    RepeatingTimer timer(q, 1s, 1s, [&] { ++fired; });
    q.sync([] {});
    EXPECT_EQ(fired, 0);
    clock->advance(5500ms); // five slots passed while nobody ran
    ASSERT_TRUE(eventually([&] { return fired == 1; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(fired, 1);
    clock->advance(500ms); // the next slot, 6 s
    ASSERT_TRUE(eventually([&] { return fired == 2; }));
    clock->advance(1s);
    ASSERT_TRUE(eventually([&] { return fired == 3; }));
    timer.cancel();
    clock->advance(5s);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(fired, 3);
}

TEST(RepeatingTimer, RealClockFiresRepeatedlyAndStopsWhenDestroyed) {
    SerialQueue q("q");
    std::atomic<int> fired{0};
    {
        RepeatingTimer timer(q, 0ms, 5ms, [&] { ++fired; });
        ASSERT_TRUE(eventually([&] { return fired >= 3; }));
    }
    int after = fired;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(fired, after);
}

TEST(Semaphore, WaitForTimesOutAndSignals) {
    Semaphore s;
    EXPECT_FALSE(s.waitFor(5ms));
    std::thread t([&] { s.signal(); });
    EXPECT_TRUE(s.waitFor(5s));
    t.join();
}

TEST(WorkerPool, RunsAsManyItemsAtOnceAsItHasThreadsAndSurvivesOneThatThrows) {
    constexpr int threads = 4;
    WorkerPool pool("test.pool", threads);
    EXPECT_EQ(pool.size(), static_cast<std::size_t>(threads));
    pool.async([] { throw std::runtime_error("lost alone"); });
    // Each item waits until all of them have started: that ends only when
    // every thread has one at the same time.
    std::atomic<int> started{0}, together{0};
    Semaphore finished;
    for (int i = 0; i < threads; ++i)
        pool.async([&] {
            ++started;
            if (eventually([&] { return started == threads; })) ++together;
            finished.signal();
        });
    for (int i = 0; i < threads; ++i) ASSERT_TRUE(finished.waitFor(10s));
    EXPECT_EQ(together, threads);
    std::atomic<bool> later{false};
    pool.async([&] {
        later = true;
        finished.signal();
    });
    ASSERT_TRUE(finished.waitFor(10s));
    EXPECT_TRUE(later);
}

// A job that only waits lends its place: with one place, the item queued
// behind it runs during the wait, and the waiter takes its place back only
// once that item has left it, so no more than one ever runs at once.
TEST(WorkerPool, WorkThatIdlesLendsItsPlaceAndTakesItBackWhenOneIsFree) {
    WorkerPool pool("test.lend", 1);
    std::atomic<int> running{0}, mostAtOnce{0};
    auto enter = [&] {
        const int now = ++running;
        int seen = mostAtOnce.load();
        while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {}
    };
    std::atomic<bool> otherRan{false}, waiterBack{false};
    Semaphore releaseOther, done;
    pool.async([&] {
        enter();
        --running;
        WorkerPool::idleFor(50ms);
        enter();
        waiterBack = true;
        --running;
        done.signal();
    });
    pool.async([&] {
        enter();
        otherRan = true;
        releaseOther.wait();
        --running;
        done.signal();
    });
    ASSERT_TRUE(eventually([&] { return otherRan.load(); }));
    // Long past the wait: the waiter still has no place while the other holds it.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(waiterBack);
    releaseOther.signal();
    ASSERT_TRUE(done.waitFor(10s));
    ASSERT_TRUE(done.waitFor(10s));
    EXPECT_TRUE(waiterBack);
    EXPECT_EQ(mostAtOnce, 1);
}

TEST(WorkerPool, IdlingOffAPoolIsAPlainSleep) {
    const auto start = std::chrono::steady_clock::now();
    WorkerPool::idleFor(10ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 10ms);
}

TEST(SerialQueue, WorkThatThrowsIsReportedAndTheQueueGoesOn) {
    std::mutex mu;
    std::vector<std::string> reported;
    auto previous = setUncaughtWorkHandler([&](std::string_view label, std::string_view what) {
        std::lock_guard g(mu);
        reported.push_back(std::string(label) + ": " + std::string(what));
    });
    {
        SerialQueue q("test.throws");
        q.async([] { throw std::runtime_error("a broken request"); });
        q.async([] { throw 42; });
        const int after = q.sync([] { return 7; });
        EXPECT_EQ(after, 7);
        // sync still hands its own exception to the caller.
        EXPECT_THROW(q.sync([]() -> int { throw std::logic_error("mine"); }), std::logic_error);
        WorkerPool pool("test.pool.throws", 1);
        Semaphore done;
        pool.async([] { throw std::runtime_error("a job gone wrong"); });
        pool.async([&] { done.signal(); });
        ASSERT_TRUE(done.waitFor(10s));
    }
    setUncaughtWorkHandler(std::move(previous));
    std::lock_guard g(mu);
    EXPECT_EQ(reported, (std::vector<std::string>{"test.throws: a broken request",
                                                  "test.throws: an exception of unknown type",
                                                  "test.pool.throws: a job gone wrong"}));
}

// Every item idles while many more wait: the pool lends places on extra
// threads, never more than its bound, and is back to its size afterwards.
TEST(WorkerPool, ThreadsStartedForIdlingWorkAreBoundedAndEndAfterwards) {
    constexpr std::size_t places = 2;
    WorkerPool pool("test.bounded", places);
    constexpr int items = 60;
    std::atomic<std::size_t> mostThreads{0};
    std::atomic<int> running{0}, mostRunning{0};
    Semaphore done;
    for (int i = 0; i < items; ++i)
        pool.async([&] {
            WorkerPool::idleFor(5ms);
            const int now = ++running;
            int seen = mostRunning.load();
            while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) {}
            std::size_t threads = pool.threadCount(), most = mostThreads.load();
            while (threads > most && !mostThreads.compare_exchange_weak(most, threads)) {}
            --running;
            done.signal();
        });
    for (int i = 0; i < items; ++i) ASSERT_TRUE(done.waitFor(30s));
    EXPECT_GT(mostThreads.load(), places); // places were lent
    EXPECT_LE(mostThreads.load(), places * WorkerPool::maxThreadsPerPlace);
    EXPECT_LE(mostRunning.load(), int(places));
    EXPECT_TRUE(eventually([&] { return pool.threadCount() == places; })) << pool.threadCount();
    // The pool still works with the threads it has left.
    pool.async([&] { done.signal(); });
    EXPECT_TRUE(done.waitFor(10s));
}
