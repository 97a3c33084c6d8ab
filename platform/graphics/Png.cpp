/*
 * Converts between Image and PNG bytes in memory, with libpng's row writer for encoding and its
 * simplified png_image interface for decoding. Colour changes between blue-first premultiplied
 * pixels and PNG's red-first straight ones: the encoder does this in a one-row buffer, while the
 * decoder lets libpng deliver blue-first pixels and then premultiplies them in place. Both
 * directions check the dimensions before touching pixels.
 */
#include "platform/graphics/Png.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <limits>
#include <new>

namespace brevanto::graphics {

namespace {

// Guards the encoder's row reads: the stride must cover a full row, and the buffer every row
// including the last one's padding. A tightly packed 10 × 10 grey image needs 100 bytes, so one
// with 50 fails.
bool hasPixels(const Image& image) {
    if (image.empty()) return false;
    std::size_t minRow = static_cast<std::size_t>(image.width) * bytesPerPixel(image.format);
    if (image.bytesPerRow < minRow) return false;
    return image.pixels.size() >= image.bytesPerRow * static_cast<std::size_t>(image.height);
}

// Adding half of a before dividing rounds to nearest: c = 64 with a = 128 gives (16320 + 64) / 128
// = 128. A colour above its alpha would pass 255 and is capped. Alpha 0 must not reach the
// division.
std::uint8_t unpremultiply(unsigned c, unsigned a) {
    if (a == 0) return 0;
    unsigned v = (c * 255u + a / 2) / a;
    return static_cast<std::uint8_t>(v > 255u ? 255u : v);
}

// Adding 127 rounds to nearest: 128 at alpha 128 gives (16384 + 127) / 255 = 64, which undoes the
// example above.
std::uint8_t premultiply(unsigned c, unsigned a) {
    return static_cast<std::uint8_t>((c * a + 127u) / 255u);
}

} // namespace

namespace {

// libpng's write callback; the io pointer is the output vector given to png_set_write_fn. A C++
// exception must not unwind through libpng's C frames, so it is caught here and turned into a
// flag.
void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        out->insert(out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    // Leaves through libpng's error jump, outside the handler.
    if (failed) png_error(png, "out of memory");
}

// The bytes are already in the vector, so there is nothing to flush; libpng's default would expect
// a FILE pointer.
void flushNothing(png_structp) {}

} // namespace

std::optional<std::vector<std::uint8_t>> encodePNG(const Image& image) {
    if (!hasPixels(image)) return std::nullopt;
    if (static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) > maxPNGPixels) return std::nullopt;

    const bool grey = image.format == PixelFormat::Grey8;
    const std::size_t w = static_cast<std::size_t>(image.width);
    std::vector<std::uint8_t> out;
    // One row of straight RGBA, reused for each line. It and out are constructed before setjmp, so
    // a jump back from a libpng error skips no destructor of theirs and both are released on
    // return.
    std::vector<std::uint8_t> rgba(grey ? 0 : w * 4);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // One fixed setting, so equal pages give equal bytes: the left-neighbour
    // filter with run-length deflate. Label pages (flat colour, text, edges,
    // some photo) come out about 40 % larger than with the adaptive filters
    // and full deflate, but are encoded five times faster, which is what a
    // colour label printer waits for.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 6);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        if (grey) {
            // libpng takes exactly width bytes from the row, so padding never reaches the file.
            png_write_row(png, image.row(y));
            continue;
        }
        const std::uint8_t* s = image.row(y);
        std::uint8_t* d = rgba.data();
        for (std::size_t x = 0; x < w; ++x, s += 4, d += 4) {
            unsigned a = s[3];
            // The source is blue, green, red, alpha and the target red, green, blue, alpha, hence
            // the crossed indices. Opaque pixels skip the division, which would give back the same
            // value.
            d[0] = a == 255 ? s[2] : unpremultiply(s[2], a);
            d[1] = a == 255 ? s[1] : unpremultiply(s[1], a);
            d[2] = a == 255 ? s[0] : unpremultiply(s[0], a);
            d[3] = static_cast<std::uint8_t>(a);
        }
        png_write_row(png, rgba.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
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
    // Uses the header alone, before Image::make allocates. The division by 4 keeps a BGRA row's
    // byte count within int.
    if (png.width == 0 || png.height == 0 ||
        png.width > static_cast<png_uint_32>(std::numeric_limits<int>::max() / 4) ||
        png.height > static_cast<png_uint_32>(std::numeric_limits<int>::max()) ||
        static_cast<std::uint64_t>(png.width) * png.height > maxPNGPixels) {
        png_image_free(&png);
        return std::nullopt;
    }
    // png.format still describes the file here. Grey needs the colour, alpha and palette flags all
    // clear; 16-bit grey qualifies too, and libpng reduces it to 8 bits because of the format
    // requested next.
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
        // libpng delivers straight alpha. Where alpha is 0, any colour hidden in the file becomes
        // 0.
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
