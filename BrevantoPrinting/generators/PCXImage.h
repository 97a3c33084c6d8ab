#pragma once
// One-bit pages as PCX images (version 5, one plane, run-length encoded),
// the image form the DPL, CAB and Direct Protocol printers load into memory.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brevanto::printing {

// The PCX file of a page `width` × `height` dots whose rows are packed as in
// PrintImage. Ink is a 0 bit (palette entry 0 is black), rows are padded to
// an even byte count with white, and the header's resolution is always 203
// dpi: these printers place the image by dots, not by that field. A width or
// height below 1 counts as 1, and rows the bitmap does not hold are white.
// None when the page is wider or higher than the format's 16-bit fields hold
// (65,536 dots).
std::optional<std::vector<std::uint8_t>> encodePCX(std::int64_t width, std::int64_t height,
                                                   std::span<const std::uint8_t> bitmap);

} // namespace brevanto::printing
