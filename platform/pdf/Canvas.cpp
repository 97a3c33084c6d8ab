/*
 * Draws PDF pages and bitmaps with cairo into one 32-bit colour surface and hands the pixels out
 * as colour or grey. make() creates the surface and a context on it, the drawing calls work
 * through that context, and image() goes through copyTo(), where the conversion to grey happens.
 * Cairo errors stick to the context, so drawPage(), drawImage() and copyTo() read its status, and
 * an earlier failure shows in later results. clear() replaces the context but keeps the surface.
 */
#include "platform/pdf/Canvas.h"

#include <bit>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/pdf/PDFInternal.h"

namespace brevanto::pdf {

// Cairo defines a pixel as a 32-bit word with alpha in the top byte; only on a little-endian
// machine do its bytes lie in memory in the order the copies below rely on.
static_assert(std::endian::native == std::endian::little,
              "cairo's ARGB32 is read as B, G, R, A bytes");

// Owns the surface and the context. The null checks in the destructor let make() give up half way
// and still release what it had created.
struct Canvas::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    graphics::PixelFormat format = graphics::PixelFormat::Grey8;
    // Cairo keeps the filter on a pattern, not on the context, so the choice waits here until
    // drawImage() builds one; save() and restore() do not touch it.
    cairo_filter_t filter = CAIRO_FILTER_GOOD;
    bool antialias = true;
    Background background = Background::white;
    ~Impl() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

Canvas::Canvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because Impl is complete only in this file. A moved-from canvas has no Impl, so
// it may only be assigned to or destroyed.
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;
Canvas::~Canvas() = default;

namespace {

// A new drawing state on `surface`, painted opaque white or cleared.
cairo_t* freshContext(cairo_surface_t* surface, Background background) {
    // cairo_create() reports failure through the context's status, not a null pointer, so the
    // caller checks the status of what comes back.
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return cr;
    cairo_save(cr);
    if (background == Background::white) cairo_set_source_rgb(cr, 1, 1, 1);
    else cairo_set_source_rgba(cr, 0, 0, 0, 0);
    // SOURCE replaces the pixels, alpha included. With the default OVER, painting a transparent
    // colour would leave the old drawing in place.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return cr;
}

} // namespace

std::optional<Canvas> Canvas::make(int width, int height, graphics::PixelFormat format, Background background) {
    if (width <= 0 || height <= 0) return std::nullopt;
    auto impl = std::make_unique<Impl>();
    impl->format = format;
    impl->background = background;
    // Grey is drawn in colour too: the page's colours become grey through one
    // fixed luma formula at the end rather than through whatever poppler does.
    impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // A size cairo refuses gives an error surface rather than null; Impl's destructor releases it
    // on this return.
    if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    impl->cr = freshContext(impl->surface, background);
    if (cairo_status(impl->cr) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return Canvas(std::move(impl));
}

// Transformation, clip, saved states and a sticky error all belong to the context, so dropping it
// resets them together. The filter lives outside it and is reset by hand.
bool Canvas::clear() {
    if (impl_->cr) cairo_destroy(impl_->cr);
    impl_->cr = freshContext(impl_->surface, impl_->background);
    impl_->filter = CAIRO_FILTER_GOOD;
    impl_->antialias = true;
    return cairo_status(impl_->cr) == CAIRO_STATUS_SUCCESS;
}

graphics::PixelFormat Canvas::format() const { return impl_->format; }
Background Canvas::background() const { return impl_->background; }

int Canvas::width() const { return cairo_image_surface_get_width(impl_->surface); }
int Canvas::height() const { return cairo_image_surface_get_height(impl_->surface); }

void Canvas::save() { cairo_save(impl_->cr); }
void Canvas::restore() { cairo_restore(impl_->cr); }
void Canvas::translate(double dx, double dy) { cairo_translate(impl_->cr, dx, dy); }
void Canvas::scale(double sx, double sy) { cairo_scale(impl_->cr, sx, sy); }
// Cairo takes radians and turns from the x axis towards the y axis, so 90 degrees becomes about
// 1.5708.
void Canvas::rotate(double degrees) { cairo_rotate(impl_->cr, degrees * std::numbers::pi / 180.0); }

void Canvas::clip(double x, double y, double width, double height) {
    // Leftover path segments would otherwise become part of the clip. A clip can only shrink;
    // widening it again takes a save() beforehand and a restore().
    cairo_new_path(impl_->cr);
    cairo_rectangle(impl_->cr, x, y, width, height);
    cairo_clip(impl_->cr);
}

void Canvas::setAntialias(bool on) {
    impl_->antialias = on;
    cairo_set_antialias(impl_->cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // Glyphs follow the font options and not the context's antialias mode, so both are set. The
    // current options are read first to keep their other settings, and cairo copies them, so this
    // object can be freed.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(impl_->cr, options);
    cairo_font_options_set_antialias(options, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    if (!on) cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(impl_->cr, options);
    cairo_font_options_destroy(options);
}

void Canvas::setInterpolation(Interpolation quality) {
    switch (quality) {
    case Interpolation::none: impl_->filter = CAIRO_FILTER_NEAREST; break;
    case Interpolation::standard: impl_->filter = CAIRO_FILTER_GOOD; break;
    case Interpolation::high: impl_->filter = CAIRO_FILTER_BEST; break;
    }
}

bool Canvas::drawPage(const Document& document, int index) {
    // The page comes with a reference that is released after rendering.
    PopplerPage* page = document.impl().page(index);
    if (!page) return false;
    document.impl().drawn = true;
    // Keeps whatever rendering does to the transformation, clip and source away from the caller's
    // state.
    cairo_save(impl_->cr);
    poppler_page_render_for_printing(page, impl_->cr);
    cairo_restore(impl_->cr);
    g_object_unref(page);
    return cairo_status(impl_->cr) == CAIRO_STATUS_SUCCESS;
}

// Copies the image into a new surface that the caller must destroy; null when the image is empty
// or the surface cannot be made.
cairo_surface_t* makeImageSurface(const graphics::Image& image) {
    if (image.empty()) return nullptr;
    cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    if (cairo_surface_status(src) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(src);
        return nullptr;
    }
    // Cairo wants a flush before its pixels are touched directly, and mark_dirty afterwards so
    // that it notices the change.
    cairo_surface_flush(src);
    unsigned char* data = cairo_image_surface_get_data(src);
    const int stride = cairo_image_surface_get_stride(src);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* s = image.row(y);
        unsigned char* d = data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        if (image.format == graphics::PixelFormat::BGRA8Premultiplied) {
            // Only the pixels of the row are copied, as the two sides may have rows of different
            // length.
            std::memcpy(d, s, static_cast<std::size_t>(image.width) * 4);
        } else {
            for (int x = 0; x < image.width; ++x, d += 4) {
                // Grey goes into all three colour channels at full opacity: 100 becomes 100, 100,
                // 100, 255.
                d[0] = d[1] = d[2] = s[x];
                d[3] = 255;
            }
        }
    }
    cairo_surface_mark_dirty(src);
    return src;
}

bool Canvas::drawImage(const graphics::Image& image) {
    cairo_surface_t* src = makeImageSurface(image);
    if (!src) return false;

    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src);
    cairo_pattern_set_filter(pattern, impl_->filter);
    // Padding keeps the bitmap's own edge pixels at its border when it is
    // scaled or rotated, instead of fading them into transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // The pattern is tied to the transformation in force now, so the bitmap moves, scales and
    // turns with the canvas.
    cairo_set_source(cr, pattern);
    cairo_new_path(cr);
    // The rectangle bounds the drawing: a plain paint would spread the padded edge pixels over the
    // whole clip.
    cairo_rectangle(cr, 0, 0, image.width, image.height);
    cairo_fill(cr);
    cairo_restore(cr);
    // These drop only the references held here; cairo counts its own.
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(src);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

std::optional<graphics::Image> Canvas::image() const {
    graphics::Image out;
    if (!copyTo(out)) return std::nullopt;
    return out;
}

bool Canvas::copyTo(graphics::Image& out) const {
    // Checked before anything is written to the output, which keeps it unchanged when drawing has
    // failed.
    if (cairo_status(impl_->cr) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_flush(impl_->surface);
    const int w = width(), h = height();
    const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
    if (!data) return false;
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(impl_->surface));
    // Grey straight from the surface: no colour copy of the page in between.
    if (impl_->format == graphics::PixelFormat::Grey8) {
        graphics::toGreyInto(data, stride, w, h, out);
        return true;
    }
    out.width = w;
    out.height = h;
    out.format = graphics::PixelFormat::BGRA8Premultiplied;
    // Rows are packed without padding, unlike the surface's, which follow cairo's stride; hence
    // the copy row by row.
    out.bytesPerRow = static_cast<std::size_t>(w) * 4;
    out.pixels.resize(out.bytesPerRow * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(out.row(y), data + static_cast<std::size_t>(y) * stride, out.bytesPerRow);
    return true;
}

} // namespace brevanto::pdf
