/*
 * Recognises HEIF data by its first bytes and decodes the primary image into premultiplied BGRA.
 * Decoding goes from context to image handle to decoded RGBA plane, with each libheif object held
 * by a unique_ptr whose deleter calls the matching libheif function, so an early return frees what
 * was acquired. The announced size is checked before decoding and the real size again after it.
 * Failures come back as text, with libheif's own message added where it has one.
 */
#include "platform/graphics/HEIFImage.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>

namespace brevanto::graphics {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// The longest edge libheif is let to allocate for, whatever the budget: a
// file announcing more is refused while its header is read.
constexpr int longestEdge = 16384;

// Gives the text alone when libheif's message is null or empty, and otherwise both, joined by a
// colon.
std::string failure(const char* what, const heif_error& e) {
    std::string message = what;
    if (e.message && *e.message) {
        message += ": ";
        message += e.message;
    }
    return message;
}

} // namespace

bool isHEIF(std::string_view bytes) {
    if (bytes.size() < 12) return false;
    // A short prefix is enough for the check, and capping it at 64 keeps the conversion to int
    // from overflowing on huge input.
    const int len = int(std::min<std::size_t>(bytes.size(), 64));
    return heif_check_filetype(reinterpret_cast<const std::uint8_t*>(bytes.data()), len) ==
           heif_filetype_yes_supported;
}

std::expected<Image, std::string> decodeHEIF(std::string_view bytes, std::int64_t maxPixels) {
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return std::unexpected(std::string("no HEIF decoder"));
    heif_context_set_maximum_image_size_limit(context.get(), longestEdge);
    // The context keeps pointing into bytes, so the caller's buffer has to stay valid until this
    // function returns.
    heif_error e = heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr);
    if (e.code != heif_error_Ok) return std::unexpected(failure("not a HEIF image", e));
    heif_image_handle* rawHandle = nullptr;
    e = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    // Wrapped before the error check so that the handle is released on either path; a null pointer
    // is simply not released.
    std::unique_ptr<heif_image_handle, HandleRelease> handle(rawHandle);
    if (e.code != heif_error_Ok || !handle) return std::unexpected(failure("the HEIF file has no image", e));
    // Held in 64 bits so that the product compared with maxPixels cannot overflow.
    const std::int64_t w = heif_image_handle_get_width(handle.get());
    const std::int64_t h = heif_image_handle_get_height(handle.get());
    if (w <= 0 || h <= 0) return std::unexpected(std::string("the HEIF image is empty"));
    if (w * h > maxPixels) return std::unexpected(std::string("the HEIF image has too many pixels"));

    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    heif_image* rawImage = nullptr;
    e = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get());
    std::unique_ptr<heif_image, ImageRelease> image(rawImage);
    if (e.code != heif_error_Ok || !image) return std::unexpected(failure("the HEIF image does not decode", e));
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    // The stride is the plane's real row length and may exceed width * 4; a smaller one is refused
    // below, as the loop reads four bytes per pixel.
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // Rotation may swap the edges, never grow the picture.
    if (!plane || width <= 0 || height <= 0 || std::int64_t(width) * height > maxPixels || stride < width * 4) {
        return std::unexpected(std::string("the HEIF image does not decode"));
    }
    Image out = Image::make(width, height, PixelFormat::BGRA8Premultiplied);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = plane + std::size_t(y) * std::size_t(stride);
        std::uint8_t* row = out.row(y);
        for (int x = 0; x < width; ++x, in += 4, row += 4) {
            const unsigned a = in[3];
            // Swaps RGBA to BGRA while premultiplying, with 127 added to round to nearest: colour
            // 10 at alpha 40 is 527 / 255 = 2, where plain division would give 1.
            row[0] = std::uint8_t((in[2] * a + 127) / 255);
            row[1] = std::uint8_t((in[1] * a + 127) / 255);
            row[2] = std::uint8_t((in[0] * a + 127) / 255);
            row[3] = std::uint8_t(a);
        }
    }
    return out;
}

} // namespace brevanto::graphics
