#include "platform/graphics/Image.h"

#include <cstring>

namespace brevanto::graphics {

namespace {

std::uint8_t greyOver(const std::uint8_t* s) {
    // Premultiplied: colour over white is c + (255 - a).
    unsigned inv = 255u - s[3];
    unsigned b = s[0] + inv, g = s[1] + inv, r = s[2] + inv;
    // Integer Rec. 601 weights scaled by 1000, rounded.
    return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

} // namespace

Image Image::make(int width, int height, PixelFormat format, std::uint8_t fill) {
    Image img;
    img.width = width < 0 ? 0 : width;
    img.height = height < 0 ? 0 : height;
    img.format = format;
    img.bytesPerRow = static_cast<std::size_t>(img.width) * bytesPerPixel(format);
    img.pixels.assign(img.bytesPerRow * static_cast<std::size_t>(img.height), fill);
    return img;
}

Image toGrey(const Image& image) {
    if (image.format == PixelFormat::Grey8) return image;
    Image out;
    toGreyInto(image.pixels.data(), image.bytesPerRow, image.width, image.height, out);
    return out;
}

void toGreyInto(const std::uint8_t* bgra, std::size_t stride, int width, int height, Image& out) {
    out.width = width < 0 ? 0 : width;
    out.height = height < 0 ? 0 : height;
    out.format = PixelFormat::Grey8;
    out.bytesPerRow = static_cast<std::size_t>(out.width);
    // Every byte is written below: growing needs no fill of its own, and a
    // buffer kept from an earlier page of the same size is used as it is.
    out.pixels.resize(out.bytesPerRow * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* s = bgra + static_cast<std::size_t>(y) * stride;
        std::uint8_t* d = out.row(y);
        int x = 0;
        // Labels are mostly paper: four opaque white pixels at a time are
        // white (the formula gives 255 for them), and only the rest is weighed.
        for (; x + 4 <= out.width; x += 4, s += 16) {
            std::uint64_t first, second;
            std::memcpy(&first, s, 8);
            std::memcpy(&second, s + 8, 8);
            if ((first & second) == ~std::uint64_t{0}) {
                std::memset(d + x, 255, 4);
                continue;
            }
            for (int i = 0; i < 4; ++i) d[x + i] = greyOver(s + 4 * i);
        }
        for (; x < out.width; ++x, s += 4) d[x] = greyOver(s);
    }
}

} // namespace brevanto::graphics
