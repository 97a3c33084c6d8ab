/*
 * Callers pass page buffers through a mutex-guarded list: give appends at the back, take removes
 * from the back, and both eviction and expiry work from the front. held_ follows the sizes
 * recorded in the list under the same lock. In the shared instance a detached thread drops sets
 * whose time has come, then sleeps until the next is due or give wakes it.
 */
#include "BrevantoPrintServer/conversion/SparePageBuffers.h"

#include <malloc.h>

#include <thread>
#include <utility>

#include "platform/dispatch/Dispatch.h"

namespace brevanto::server {

SparePageBuffers& SparePageBuffers::shared() {
    // Never destroyed: its thread and the job workers may outlive static destruction.
    static auto* spares = [] {
        auto* s = new SparePageBuffers(std::size_t{16} << 20, std::chrono::seconds(5));
        std::lock_guard lock(s->mu_);
        s->expiring_ = true;
        std::thread([s] { s->expireForever(); }).detach();
        return s;
    }();
    return *spares;
}

PageBuffers SparePageBuffers::take() {
    std::lock_guard lock(mu_);
    if (spares_.empty()) return {};
    Spare last = std::move(spares_.back());
    spares_.pop_back();
    held_ -= last.bytes;
    return std::move(last.buffers);
}

void SparePageBuffers::give(PageBuffers buffers, Clock::time_point now) {
    const std::size_t bytes = buffers.bytes();
    if (bytes == 0 || bytes > capacity_) return;
    std::vector<Spare> dropped; // freed after the lock
    {
        std::lock_guard lock(mu_);
        // Ends before the list runs empty, since bytes fits the capacity and held_ is 0 with no
        // spares. With 16 MB allowed and sets of 6 and 6 held, giving 5 drops one: 12 + 5 is too
        // much, 6 + 5 fits.
        while (held_ + bytes > capacity_) {
            held_ -= spares_.front().bytes;
            dropped.push_back(std::move(spares_.front()));
            spares_.erase(spares_.begin());
        }
        spares_.push_back(Spare{std::move(buffers), bytes, now + keep_});
        held_ += bytes;
    }
    cv_.notify_all();
}

std::optional<SparePageBuffers::Clock::time_point> SparePageBuffers::dropExpired(Clock::time_point now) {
    std::vector<Spare> dropped;
    std::optional<Clock::time_point> next;
    {
        std::lock_guard lock(mu_);
        std::size_t n = 0;
        while (n < spares_.size() && spares_[n].due <= now) held_ -= spares_[n++].bytes;
        dropped.assign(std::make_move_iterator(spares_.begin()), std::make_move_iterator(spares_.begin() + n));
        spares_.erase(spares_.begin(), spares_.begin() + n);
        if (!spares_.empty()) next = spares_.front().due;
    }
    return next;
}

std::size_t SparePageBuffers::heldBytes() const {
    std::lock_guard lock(mu_);
    return held_;
}

std::size_t SparePageBuffers::count() const {
    std::lock_guard lock(mu_);
    return spares_.size();
}

void SparePageBuffers::expireForever() {
    dispatch::setCurrentThreadName("page-buffers");
    for (;;) {
        // Read before expiry, so the trim runs when the last spares go and not on wake-ups that
        // found nothing.
        const bool held = count() > 0;
        std::optional<Clock::time_point> next = dropExpired(Clock::now());
        // No conversion for a while: what the jobs freed in the workers'
        // arenas goes back to the system as well.
        if (held && !next) malloc_trim(0);
        std::unique_lock lock(mu_);
        // Needs no predicate: an early wake-up only makes the loop work out the next due time
        // again.
        if (next) cv_.wait_until(lock, *next);
        else cv_.wait(lock, [this] { return !spares_.empty(); });
    }
}

} // namespace brevanto::server
