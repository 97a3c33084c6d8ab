/*
 * Counts work in progress and runs a callback once the count has stayed at zero for a whole delay.
 * begin and end change the count and the deadline under one mutex and wake the thread in run,
 * which waits for a deadline or for its passing. Each begin needs exactly one end.
 */
#include "BrevantoPrintHelper/service/IdleExit.h"

namespace brevanto::helper {

IdleExit::IdleExit(std::chrono::milliseconds delay, std::function<void()> onExit)
    : delay_(delay), onExit_(std::move(onExit)) {
    {
        std::lock_guard lock(mutex_);
        scheduleExit();
    }
    thread_ = std::thread([this] { run(); });
}

IdleExit::~IdleExit() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void IdleExit::begin() {
    std::lock_guard lock(mutex_);
    ++busy_;
    pending_.reset();
    changed_.notify_all();
}

void IdleExit::end() {
    std::lock_guard lock(mutex_);
    --busy_;
    scheduleExit();
    changed_.notify_all();
}

int IdleExit::busy() const {
    std::lock_guard lock(mutex_);
    return busy_;
}

void IdleExit::scheduleExit() {
    if (busy_ > 0) return;
    pending_ = std::chrono::steady_clock::now() + delay_;
}

void IdleExit::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_ && !exited_) {
        if (!pending_) {
            changed_.wait(lock);
            continue;
        }
        const auto deadline = *pending_;
        // A timeout alone proves nothing: before the mutex was regained, begin may have cleared
        // the deadline or a later end may have moved it.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && pending_ == deadline && busy_ == 0) {
            exited_ = true;
            pending_.reset();
            // Unlocked first, so that onExit_ can call methods of this object without a deadlock.
            lock.unlock();
            onExit_();
            return;
        }
    }
}

} // namespace brevanto::helper
