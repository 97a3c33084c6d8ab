#pragma once
// PNG files in memory. Encoding is deterministic (fixed compression settings,
// no time or text chunks), so identical images give identical bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/graphics/Image.h"

namespace brevanto::graphics {

// Images of more pixels than this are refused by both directions (about
// 1 GiB of RGBA), before anything is allocated.
inline constexpr std::uint64_t maxPNGPixels = 1ull << 28;

// Grey8 → 8-bit greyscale PNG; BGRA8Premultiplied → 8-bit RGBA PNG with the
// colour un-premultiplied. Nothing for an empty image or a pixel buffer
// shorter than height × bytesPerRow.
std::optional<std::vector<std::uint8_t>> encodePNG(const Image& image);

// A greyscale PNG without alpha decodes to Grey8; every other PNG (colour,
// palette, any alpha) to BGRA8Premultiplied. Nothing when the bytes are not a
// readable PNG.
std::optional<Image> decodePNG(std::span<const std::uint8_t> bytes);

} // namespace brevanto::graphics
