#include "platform/graphics/Png.h"

#include <png.h>

#include <cstring>
#include <limits>

namespace brevanto::graphics {

namespace {

// Images larger than this are refused before allocating (about 1 GiB of RGBA).
constexpr std::uint64_t maxPixels = 1ull << 28;

bool hasPixels(const Image& image) {
    if (image.empty()) return false;
    std::size_t minRow = static_cast<std::size_t>(image.width) * bytesPerPixel(image.format);
    if (image.bytesPerRow < minRow) return false;
    return image.pixels.size() >= image.bytesPerRow * static_cast<std::size_t>(image.height);
}

std::uint8_t unpremultiply(unsigned c, unsigned a) {
    if (a == 0) return 0;
    unsigned v = (c * 255u + a / 2) / a;
    return static_cast<std::uint8_t>(v > 255u ? 255u : v);
}

std::uint8_t premultiply(unsigned c, unsigned a) {
    return static_cast<std::uint8_t>((c * a + 127u) / 255u);
}

} // namespace

std::optional<std::vector<std::uint8_t>> encodePNG(const Image& image) {
    if (!hasPixels(image)) return std::nullopt;
    if (static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) > maxPixels) return std::nullopt;

    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);

    std::vector<std::uint8_t> rgba;
    const void* buffer = image.pixels.data();
    png_int_32 stride = static_cast<png_int_32>(image.bytesPerRow);
    if (image.format == PixelFormat::Grey8) {
        png.format = PNG_FORMAT_GRAY;
    } else {
        png.format = PNG_FORMAT_RGBA;
        const std::size_t w = static_cast<std::size_t>(image.width);
        rgba.resize(w * 4 * static_cast<std::size_t>(image.height));
        for (int y = 0; y < image.height; ++y) {
            const std::uint8_t* s = image.row(y);
            std::uint8_t* d = rgba.data() + static_cast<std::size_t>(y) * w * 4;
            for (std::size_t x = 0; x < w; ++x, s += 4, d += 4) {
                unsigned a = s[3];
                d[0] = unpremultiply(s[2], a);
                d[1] = unpremultiply(s[1], a);
                d[2] = unpremultiply(s[0], a);
                d[3] = static_cast<std::uint8_t>(a);
            }
        }
        buffer = rgba.data();
        stride = static_cast<png_int_32>(w * 4);
    }

    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, buffer, stride, nullptr) || size == 0) {
        png_image_free(&png);
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, buffer, stride, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    out.resize(size);
    png_image_free(&png);
    return out;
}

std::optional<Image> decodePNG(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        png_image_free(&png);
        return std::nullopt;
    }
    if (png.width == 0 || png.height == 0 ||
        png.width > static_cast<png_uint_32>(std::numeric_limits<int>::max() / 4) ||
        png.height > static_cast<png_uint_32>(std::numeric_limits<int>::max()) ||
        static_cast<std::uint64_t>(png.width) * png.height > maxPixels) {
        png_image_free(&png);
        return std::nullopt;
    }
    const bool grey = (png.format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA)) == 0 &&
                      (png.format & PNG_FORMAT_FLAG_COLORMAP) == 0;
    png.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGRA;
    Image out = Image::make(static_cast<int>(png.width), static_cast<int>(png.height),
                            grey ? PixelFormat::Grey8 : PixelFormat::BGRA8Premultiplied);
    if (!png_image_finish_read(&png, nullptr, out.pixels.data(), static_cast<png_int_32>(out.bytesPerRow), nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    png_image_free(&png);
    if (!grey) {
        for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
            unsigned a = out.pixels[i + 3];
            if (a == 255) continue;
            out.pixels[i] = premultiply(out.pixels[i], a);
            out.pixels[i + 1] = premultiply(out.pixels[i + 1], a);
            out.pixels[i + 2] = premultiply(out.pixels[i + 2], a);
        }
    }
    return out;
}

} // namespace brevanto::graphics
