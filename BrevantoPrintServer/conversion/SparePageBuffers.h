#pragma once
// The drawing bitmap and grey page of a finished conversion, kept a few
// seconds for the next one. A label job's bitmaps are megabytes that the
// kernel would map and clear afresh for every job; kept here, one job after
// another draws into the same memory. What is kept is bounded for the whole
// process (not per worker) and goes back once no job has wanted it for a
// while, so an idle server holds none of it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/pdf/Render.h"

namespace brevanto::server {

struct PageBuffers {
    pdf::PageRenderer renderer;
    graphics::Image page;

    std::size_t bytes() const { return renderer.heldBytes() + page.pixels.capacity(); }
};

class SparePageBuffers {
public:
    using Clock = std::chrono::steady_clock;

    // At most `capacity` bytes in all, each set for `keep` after it came back.
    SparePageBuffers(std::size_t capacity, Clock::duration keep) : capacity_(capacity), keep_(keep) {}
    SparePageBuffers(const SparePageBuffers&) = delete;
    SparePageBuffers& operator=(const SparePageBuffers&) = delete;

    // The process's own: 16 MB (three 4 × 6 in labels at 203 dpi, one at
    // 300 dpi; a whole A4 page is more and is never kept), for 5 s. A thread
    // of its own gives back what has waited that long.
    static SparePageBuffers& shared();

    // The set given back last, or new empty buffers.
    PageBuffers take();
    // Kept when it fits in the capacity, the oldest sets making room for it;
    // let go at once otherwise.
    void give(PageBuffers buffers, Clock::time_point now = Clock::now());
    // Lets go of the sets given back before `now - keep`; the time the
    // oldest of the others is due, or none when nothing is kept.
    std::optional<Clock::time_point> dropExpired(Clock::time_point now);

    std::size_t heldBytes() const;
    std::size_t count() const;

private:
    struct Spare {
        PageBuffers buffers;
        std::size_t bytes = 0;
        Clock::time_point due;
    };
    void expireForever();

    const std::size_t capacity_;
    const Clock::duration keep_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Spare> spares_; // oldest first; guarded by mu_
    std::size_t held_ = 0;      // guarded by mu_
    bool expiring_ = false;     // the thread runs; guarded by mu_
};

} // namespace brevanto::server
