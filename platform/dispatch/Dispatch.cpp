#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <pthread.h>

namespace brevanto::dispatch {

namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline) override {
        cv.wait_until(lock, deadline);
    }
};

std::mutex uncaughtMutex;
UncaughtWorkHandler& uncaughtHandler() {
    static UncaughtWorkHandler handler;
    return handler;
}

void reportUncaught(const std::string& label, std::string_view what) {
    UncaughtWorkHandler handler;
    {
        std::lock_guard g(uncaughtMutex);
        handler = uncaughtHandler();
    }
    try {
        if (handler) {
            handler(label, what);
            return;
        }
        std::string line = "work on " + label + " threw: " + std::string(what) + "\n";
        (void)std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
        // A handler that throws in turn says nothing more.
    }
}

// Runs one item of work; what it throws is reported, not passed on.
void runCaught(const std::string& label, std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        reportUncaught(label, e.what());
    } catch (...) {
        reportUncaught(label, "an exception of unknown type");
    }
}

thread_local const SerialQueue* tCurrentQueue = nullptr;
thread_local WorkerPool* tCurrentPool = nullptr;

} // namespace

UncaughtWorkHandler setUncaughtWorkHandler(UncaughtWorkHandler handler) {
    std::lock_guard g(uncaughtMutex);
    std::swap(uncaughtHandler(), handler);
    return handler;
}

std::shared_ptr<Clock> Clock::system() {
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

Clock::TimePoint ManualClock::now() const {
    std::lock_guard g(mu_);
    return now_;
}

void ManualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline) {
    if (now() >= deadline) return;
    // Waiters poll: a notification from advance() could race with the
    // waiter's own check, and polling a test clock costs nothing that matters.
    cv.wait_for(lock, std::chrono::milliseconds(1));
}

void ManualClock::advance(Duration d) {
    std::lock_guard g(mu_);
    now_ += d;
}

void setCurrentThreadName(const std::string& name) {
    std::string shortName = name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
}

std::string currentThreadName() {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

SerialQueue::SerialQueue(std::string label, std::shared_ptr<Clock> clock)
    : label_(std::move(label)), clock_(std::move(clock)) {
    thread_ = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard g(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
}

bool SerialQueue::isCurrent() const { return tCurrentQueue == this; }

void SerialQueue::async(std::function<void()> work) { enqueue(clock_->now(), std::move(work)); }

void SerialQueue::asyncAfter(Clock::Duration delay, std::function<void()> work) {
    enqueue(clock_->now() + delay, std::move(work));
}

void SerialQueue::enqueue(Clock::TimePoint due, std::function<void()> work) {
    {
        std::lock_guard g(mu_);
        Item item{due, seq_++, std::move(work)};
        auto pos = std::upper_bound(items_.begin(), items_.end(), item, [](const Item& a, const Item& b) {
            return a.due < b.due || (a.due == b.due && a.seq < b.seq);
        });
        items_.insert(pos, std::move(item));
    }
    cv_.notify_all();
}

void SerialQueue::run() {
    setCurrentThreadName(label_);
    tCurrentQueue = this;
    std::unique_lock lock(mu_);
    for (;;) {
        if (items_.empty()) {
            if (stopping_) break;
            cv_.wait(lock);
            continue;
        }
        if (items_.front().due <= clock_->now()) {
            auto work = std::move(items_.front().work);
            items_.erase(items_.begin());
            lock.unlock();
            runCaught(label_, work);
            work = nullptr;
            lock.lock();
            continue;
        }
        if (stopping_) break; // delayed work is dropped on shutdown
        clock_->waitUntil(lock, cv_, items_.front().due);
    }
    tCurrentQueue = nullptr;
}

WorkerPool::WorkerPool(std::string label, std::size_t threads)
    : label_(std::move(label)), limit_(std::max<std::size_t>(threads, 1)) {
    std::lock_guard g(mu_);
    for (std::size_t i = 0; i < limit_; ++i) startThread();
}

WorkerPool::~WorkerPool() {
    std::deque<std::function<void()>> dropped;
    std::vector<std::thread> threads;
    {
        std::lock_guard g(mu_);
        stopping_ = true;
        dropped.swap(items_);
        // No thread starts once stopping_ is set, so this is all of them.
        threads.swap(threads_);
    }
    cv_.notify_all();
    for (auto& t : threads) t.join();
}

void WorkerPool::startThread() {
    // Threads that ended have left run() and let go of mu_: joining them
    // here waits for no lock.
    if (!ended_.empty()) {
        std::erase_if(threads_, [&](std::thread& t) {
            if (std::find(ended_.begin(), ended_.end(), t.get_id()) == ended_.end()) return false;
            t.join();
            return true;
        });
        ended_.clear();
    }
    ++live_;
    threads_.emplace_back([this, name = label_ + "." + std::to_string(named_++)] {
        setCurrentThreadName(name);
        tCurrentPool = this;
        run();
    });
}

std::size_t WorkerPool::threadCount() const {
    std::lock_guard g(mu_);
    return live_;
}

void WorkerPool::async(std::function<void()> work) {
    {
        std::lock_guard g(mu_);
        if (stopping_) return;
        items_.push_back(std::move(work));
    }
    cv_.notify_one();
}

void WorkerPool::run() {
    std::unique_lock lock(mu_);
    // Threads started for idling work end once the threads that are not lent
    // out number more than the places.
    auto surplus = [&] { return live_ - lent_ > limit_; };
    for (;;) {
        ++idle_;
        cv_.wait(lock, [&] { return stopping_ || surplus() || (!items_.empty() && running_ < limit_); });
        --idle_;
        if (stopping_) return;
        if (surplus()) {
            --live_;
            ended_.push_back(std::this_thread::get_id());
            cv_.notify_all(); // the work this thread was woken for is another's
            return;
        }
        std::function<void()> work = std::move(items_.front());
        items_.pop_front();
        ++running_;
        lock.unlock();
        runCaught(label_, work);
        work = nullptr; // what the work holds goes before its place is given back
        lock.lock();
        --running_;
        // Queued work and work coming back from idleFor both wait for a place.
        cv_.notify_all();
    }
}

void WorkerPool::idleFor(Clock::Duration d) {
    if (tCurrentPool) {
        tCurrentPool->lendPlace(d);
    } else {
        std::this_thread::sleep_for(d);
    }
}

void WorkerPool::lendPlace(Clock::Duration d) {
    {
        std::lock_guard g(mu_);
        --running_;
        ++lent_;
        if (!items_.empty()) {
            if (idle_ == 0 && !stopping_ && live_ < limit_ * maxThreadsPerPlace) startThread();
            cv_.notify_all();
        }
    }
    std::this_thread::sleep_for(d);
    std::unique_lock lock(mu_);
    // Once stopping, the work already running finishes without waiting.
    cv_.wait(lock, [&] { return stopping_ || running_ < limit_; });
    ++running_;
    --lent_;
    // A thread started for this wait may now end.
    lock.unlock();
    cv_.notify_all();
}

struct RepeatingTimer::State {
    std::atomic<bool> cancelled{false};
    Clock::Duration interval;
    std::function<void()> handler;
};

RepeatingTimer::RepeatingTimer(SerialQueue& queue, Clock::Duration initialDelay, Clock::Duration interval,
                               std::function<void()> handler)
    : queue_(queue), state_(std::make_shared<State>()) {
    state_->interval = interval > Clock::Duration::zero() ? interval : std::chrono::milliseconds(1);
    state_->handler = std::move(handler);
    schedule(queue_.clock().now() + initialDelay);
}

RepeatingTimer::~RepeatingTimer() {
    cancel();
    // Wait for a firing that is running right now.
    if (!queue_.isCurrent()) queue_.sync([] {});
}

void RepeatingTimer::cancel() { state_->cancelled = true; }

void RepeatingTimer::schedule(Clock::TimePoint due) {
    std::weak_ptr<State> weak = state_;
    SerialQueue* q = &queue_;
    // The closure reschedules itself; it holds the state weakly so a
    // destroyed timer's pending firing is a no-op.
    struct Fire {
        static void at(SerialQueue* q, std::weak_ptr<State> weak, Clock::TimePoint due) {
            auto now = q->clock().now();
            q->asyncAfter(due > now ? due - now : Clock::Duration::zero(), [q, weak, due] {
                auto s = weak.lock();
                if (!s || s->cancelled) return;
                s->handler();
                if (s->cancelled) return;
                // Firings that fell behind merge: the next one is the first
                // slot still in the future.
                auto next = due + s->interval;
                auto current = q->clock().now();
                if (next <= current) {
                    auto behind = (current - next) / s->interval + 1;
                    next += s->interval * behind;
                }
                at(q, weak, next);
            });
        }
    };
    Fire::at(q, weak, due);
}

void Semaphore::signal() {
    {
        std::lock_guard g(mu_);
        ++count_;
    }
    cv_.notify_one();
}

void Semaphore::wait() {
    std::unique_lock l(mu_);
    cv_.wait(l, [&] { return count_ > 0; });
    --count_;
}

bool Semaphore::waitFor(std::chrono::steady_clock::duration timeout) {
    std::unique_lock l(mu_);
    if (!cv_.wait_for(l, timeout, [&] { return count_ > 0; })) return false;
    --count_;
    return true;
}

} // namespace brevanto::dispatch
