/*
 * Loads a picture file into a premultiplied BGRA Image by reading its bytes under a size limit,
 * decoding them with gdk-pixbuf, turning the result upright and converting it pixel by pixel. The
 * GLib objects are raw pointers, so each exit has to release the ones still held. Failures are
 * returned as a message.
 */
#include "platform/graphics/ImageFile.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/files/Files.h"

namespace brevanto::graphics {

std::expected<Image, std::string> loadImageFile(const std::filesystem::path& path) {
    // Read here rather than by the loader, which would open a FIFO and wait.
    auto bytes = files::readRegularFileFollowingLinks(path, maxImageFileBytes);
    if (!bytes) return std::unexpected(std::string("The image cannot be read."));
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* loaded = nullptr;
    // Closing has to succeed as well as writing, since the loader can still report an error once
    // it knows no more data follows.
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), &error) &&
        gdk_pixbuf_loader_close(loader, &error)) {
        loaded = gdk_pixbuf_loader_get_pixbuf(loader);
        // The loader owns the pixbuf, so a reference of our own is needed to keep it after the
        // loader is released.
        if (loaded) g_object_ref(loaded);
    } else {
        // A loader has to be closed before its last reference goes. No error is collected here
        // because error may already hold the first one.
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    if (!loaded) {
        std::string message = error && error->message ? error->message : "The image cannot be read.";
        if (error) g_error_free(error);
        return std::unexpected(std::move(message));
    }
    // Turned upright as an EXIF orientation asks, as photos are shown.
    GdkPixbuf* pixbuf = gdk_pixbuf_apply_embedded_orientation(loaded);
    // The call above returns a reference of its own even when nothing is turned, so this one is
    // dropped either way.
    g_object_unref(loaded);
    if (!pixbuf) return std::unexpected(std::string("The image cannot be read."));

    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    // The loop below reads 8-bit samples, three colours and perhaps alpha; extra channels are
    // accepted because it steps by channels.
    if (width <= 0 || height <= 0 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3)) {
        g_object_unref(pixbuf);
        return std::unexpected(std::string("The image's pixel layout is not supported."));
    }
    Image image;
    try {
        image = Image::make(width, height, PixelFormat::BGRA8Premultiplied);
    } catch (const std::bad_alloc&) {
        g_object_unref(pixbuf);
        return std::unexpected(std::string("The image is too large."));
    }
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
        const guchar* s = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        std::uint8_t* d = image.row(y);
        for (int x = 0; x < width; ++x, s += channels, d += 4) {
            // Without alpha the pixel counts as opaque, and (c × 255 + 127) / 255 leaves each
            // colour unchanged.
            const unsigned a = alpha ? s[3] : 255u;
            // Rounded premultiplication: (c × a + 127) / 255.
            d[0] = static_cast<std::uint8_t>((s[2] * a + 127) / 255);
            d[1] = static_cast<std::uint8_t>((s[1] * a + 127) / 255);
            d[2] = static_cast<std::uint8_t>((s[0] * a + 127) / 255);
            d[3] = static_cast<std::uint8_t>(a);
        }
    }
    g_object_unref(pixbuf);
    return image;
}

} // namespace brevanto::graphics
