#pragma once
// Drawing helpers for the benchmarks' synthetic label pages.
#include <algorithm>
#include <cstdint>

#include "platform/graphics/Image.h"

namespace brevanto::benchsupport {

// An opaque rectangle of one colour (B, G, R) on a BGRA page, clipped to it.
inline void fillRect(graphics::Image& img, int x0, int y0, int w, int h, std::uint8_t b, std::uint8_t g,
                     std::uint8_t r) {
    for (int y = std::max(0, y0); y < std::min(img.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x0 + w); ++x) {
            std::uint8_t* p = img.row(y) + x * 4;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
}

} // namespace brevanto::benchsupport
