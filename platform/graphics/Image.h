#pragma once
// The bitmap shared by the rasteriser, the dithering and the generators.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brevanto::graphics {

enum class PixelFormat {
    Grey8,          // one byte per pixel, 0 = black, 255 = white
    BGRA8Premultiplied, // four bytes per pixel in memory order B, G, R, A; colour premultiplied by alpha
};

constexpr std::size_t bytesPerPixel(PixelFormat f) { return f == PixelFormat::Grey8 ? 1 : 4; }

struct Image {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Grey8;
    std::size_t bytesPerRow = 0; // at least width * bytesPerPixel; rows may be padded
    std::vector<std::uint8_t> pixels; // height * bytesPerRow bytes, top row first

    // A width × height image with tightly packed rows, every byte `fill`
    // (Grey8 255 is white; BGRA 0 is transparent).
    static Image make(int width, int height, PixelFormat format, std::uint8_t fill = 0);

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * bytesPerRow; }
    const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * bytesPerRow; }

    bool operator==(const Image&) const = default;
};

// Grey from colour with one fixed luma formula (Rec. 601: 0.299 R + 0.587 G +
// 0.114 B), composited over white so transparent areas are paper, not ink.
Image toGrey(const Image& image);

// The same conversion of `height` rows of BGRA8Premultiplied pixels, `stride`
// bytes apart, into `out`, which becomes a tightly packed Grey8 image of that
// size; its buffer is reused when it is large enough, so a caller working
// page after page allocates once.
void toGreyInto(const std::uint8_t* bgra, std::size_t stride, int width, int height, Image& out);

} // namespace brevanto::graphics
