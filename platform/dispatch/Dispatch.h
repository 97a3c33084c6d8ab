#pragma once
// Serial queues and timers: each store, watcher and monitor owns one queue and
// does its file work there, so one program never races itself on a file.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

namespace brevanto::dispatch {

// Time source for timers and delayed work; tests inject a manual one.
class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Blocks until now() >= deadline or wake() is called; may return early.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline) = 0;
    static std::shared_ptr<Clock> system();
};

// A clock that only moves when advance() is called. Queues waiting on it are
// woken on every advance.
class ManualClock : public Clock {
public:
    TimePoint now() const override;
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline) override;
    void advance(Duration d);

private:
    mutable std::mutex mu_;
    TimePoint now_{};
    std::vector<std::pair<std::mutex*, std::condition_variable*>> waiters_;
};

// Work handed to a queue or pool that throws loses only itself: the queue
// goes on with the next item, and the handler hears of it on the thread that
// ran the work, with the queue's label and the exception's text. Replaces the
// process-wide handler and returns the previous one; an empty function
// restores the default, a line on standard error. Safe from any thread.
using UncaughtWorkHandler = std::function<void(std::string_view label, std::string_view what)>;
UncaughtWorkHandler setUncaughtWorkHandler(UncaughtWorkHandler handler);

// Names the calling thread (visible in top, gdb, /proc); at most 15 bytes are kept.
void setCurrentThreadName(const std::string& name);
std::string currentThreadName();

// A FIFO queue served by one thread of its own. Work runs one item at a time
// in submission order; delayed work runs at its deadline, after anything
// already due.
class SerialQueue {
public:
    explicit SerialQueue(std::string label, std::shared_ptr<Clock> clock = Clock::system());
    ~SerialQueue(); // runs what is already due, drops delayed work, joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    Clock& clock() const { return *clock_; }

    void async(std::function<void()> work);
    void asyncAfter(Clock::Duration delay, std::function<void()> work);

    // Runs work on the queue and waits for its result; exceptions pass to the
    // caller. Called from the queue's own thread it runs inline (no deadlock).
    template <class F>
    auto sync(F&& work) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if (isCurrent()) return work();
        std::packaged_task<R()> task(std::forward<F>(work));
        auto fut = task.get_future();
        async([&task] { task(); });
        return fut.get();
    }

    // True on the queue's own thread.
    bool isCurrent() const;

private:
    struct Item {
        Clock::TimePoint due;
        std::uint64_t seq;
        std::function<void()> work;
    };
    void run();
    void enqueue(Clock::TimePoint due, std::function<void()> work);

    std::string label_;
    std::shared_ptr<Clock> clock_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Item> items_; // kept sorted by (due, seq)
    std::uint64_t seq_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// Threads that take work in submission order, as many items at a time as
// there are threads: for long work (a print job) that must not hold up the
// thread that hands it over.
class WorkerPool {
public:
    // At most `threads` items run at once (0 is taken as 1); the threads are
    // named "<label>.<n>". Work that idles may have the pool start threads
    // beyond that, up to `maxThreadsPerPlace` times as many in all; once
    // those are not needed they end, and the pool is back to `threads`.
    WorkerPool(std::string label, std::size_t threads);
    static constexpr std::size_t maxThreadsPerPlace = 4;
    // Work already running finishes; work not started yet is dropped.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::size_t size() const { return limit_; }
    // The threads alive now: `size()` at rest, more while work idles.
    std::size_t threadCount() const;
    // Work that throws loses only itself.
    void async(std::function<void()> work);

    // Sleeps for `d`. Called from work on a pool, the pool's place is lent to
    // the work queued behind it meanwhile (on another thread when no idle one
    // is left) and taken back after, waiting for a free one: a job that only
    // waits does not hold up the others, and no more than the pool's size
    // ever run at once. Elsewhere it is a plain sleep.
    static void idleFor(Clock::Duration d);

private:
    void run();
    void startThread(); // mu_ held
    void lendPlace(Clock::Duration d);

    std::string label_;
    std::size_t limit_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> items_; // guarded by mu_
    bool stopping_ = false;                   // guarded by mu_
    std::size_t running_ = 0;                 // items holding a place; guarded by mu_
    std::size_t idle_ = 0;                    // threads waiting for an item; guarded by mu_
    std::size_t lent_ = 0;                    // items idling without a place; guarded by mu_
    std::size_t live_ = 0;                    // threads that have not ended; guarded by mu_
    std::size_t named_ = 0;                   // threads started so far, for their names; guarded by mu_
    std::vector<std::thread> threads_;        // guarded by mu_
    std::vector<std::thread::id> ended_;      // threads that left run(), to join; guarded by mu_
};

// Fires `handler` on `queue` every `interval`, first after `initialDelay`.
// When the queue falls behind, missed firings merge into one: the handler
// never runs twice back to back for the same interval, and never piles up.
class RepeatingTimer {
public:
    RepeatingTimer(SerialQueue& queue, Clock::Duration initialDelay, Clock::Duration interval,
                   std::function<void()> handler);
    ~RepeatingTimer(); // cancels; a firing already running finishes first
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;
    void cancel();

private:
    struct State;
    void schedule(Clock::TimePoint due);
    SerialQueue& queue_;
    std::shared_ptr<State> state_;
};

// A counting semaphore with a time limit, for waiting on callbacks.
class Semaphore {
public:
    explicit Semaphore(int initial = 0) : count_(initial) {}
    void signal();
    void wait();
    // False when the time ran out.
    bool waitFor(std::chrono::steady_clock::duration timeout);

private:
    std::mutex mu_;
    std::condition_variable cv_;
    int count_;
};

} // namespace brevanto::dispatch
