/*
 * Paints grey shapes, images and text through one cairo context that ends either as 8-bit pixels
 * or as a PDF held in a string. A factory builds the surface inside a heap-held Impl, the drawing
 * calls set cairo's source just before they paint, and takeGreyImage or finishPDF tears cairo down
 * and hands out the result. The greys and the image filter live in a GraphicState beside cairo's
 * own state, and saveState and restoreState move both stacks together. A bitmap can be drawn on at
 * once, whereas a PDF gets its upward y axis only in beginPage.
 */
#include "platform/graphics/DrawingContext.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cmath>
#include <numbers>
#include <cstring>
#include <pango/pangocairo.h>
#include <vector>

namespace brevanto::graphics {

namespace {

// NaN, infinity, zero and negative sizes become 1, and 250000 becomes Font::maxSize, so pango gets
// a positive finite size.
double clampedFontSize(double size) {
    if (!std::isfinite(size) || size <= 0) return 1;
    return std::min(size, Font::maxSize);
}

// Cairo hands over the PDF in pieces; closure is the address of Impl::pdf, which has to stay put
// while the surface exists.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Cairo knows a single source, so the fill and stroke greys are kept here and applied at each
// paint. Levels are stored as given and clamped in useGrey.
struct GraphicState {
    double fill = 0;
    double stroke = 0;
    cairo_filter_t filter = CAIRO_FILTER_GOOD;
};

} // namespace

struct DrawingContext::Impl {
    bool bitmap = true;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoContext* pango = nullptr;
    // Bitmaps are drawn as ink coverage (cairo's A8: 0 paper, 255 black) and
    // turned into grey at the end: one byte per pixel throughout.
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    // Bytes from one row to the next; cairo's alignment can make it exceed the width, as with 8
    // for a width of 5.
    int stride = 0;
    std::string pdf;
    double pageHeight = 0;
    bool pageOpen = false;
    GraphicState state;
    std::vector<GraphicState> saved;

    // Runs before the members are destroyed, so pixels and pdf, which cairo uses without owning,
    // still exist while the surface goes away.
    ~Impl() { release(); }
    // The pointers are nulled so that a second call, such as the destructor's after takeGreyImage,
    // does nothing and ok() turns false.
    void release() {
        if (pango) g_object_unref(pango);
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        pango = nullptr;
        cr = nullptr;
        surface = nullptr;
    }

    // A cairo error sticks to its context, so this one check covers the earlier calls on it.
    bool ok() const { return cr && cairo_status(cr) == CAIRO_STATUS_SUCCESS; }

    // Opaque grey: on a bitmap the level replaces the ink under the shape's
    // coverage; on a PDF page it is painted as it is.
    void useGrey(double level) {
        level = std::clamp(std::isfinite(level) ? level : 0.0, 0.0, 1.0);
        if (bitmap) {
            // SOURCE lets an alpha of 0 erase ink, so white covers black; OVER would leave the old
            // ink. Level 0.25 gives alpha 0.75, stored as 191, which takeGreyImage turns into 64.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(cr, 0, 0, 0, 1.0 - level);
        } else {
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_set_source_rgb(cr, level, level, level);
        }
    }

    // The rectangle as the path, in the grey it is to be painted with.
    void rectangle(const Rect& r, double grey) {
        useGrey(grey);
        cairo_new_path(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }

    PangoContext* pangoContext() {
        if (!pango) {
            pango = pango_cairo_create_context(cr);
            // Unhinted metrics: the same text has the same shape on a bitmap
            // and on a PDF page, at every size.
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            pango_cairo_context_set_font_options(pango, options);
            cairo_font_options_destroy(options);
        }
        return pango;
    }
};

DrawingContext::DrawingContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
DrawingContext::DrawingContext(DrawingContext&&) noexcept = default;
DrawingContext& DrawingContext::operator=(DrawingContext&&) noexcept = default;
DrawingContext::~DrawingContext() = default;

std::optional<DrawingContext> DrawingContext::makeGreyBitmap(int width, int height) {
    if (width < 1 || height < 1 || width > maxBitmapSide || height > maxBitmapSide) return std::nullopt;
    auto impl = std::make_unique<Impl>();
    impl->bitmap = true;
    impl->width = width;
    impl->height = height;
    impl->stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
    if (impl->stride <= 0) return std::nullopt;
    try {
        impl->pixels.assign(static_cast<std::size_t>(impl->stride) * static_cast<std::size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // Cairo draws straight into the vector's buffer, so pixels must not be resized or moved while
    // the surface lives. On an early return the Impl destructor frees what exists so far.
    impl->surface = cairo_image_surface_create_for_data(impl->pixels.data(), CAIRO_FORMAT_A8, width, height,
                                                        impl->stride);
    if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    impl->cr = cairo_create(impl->surface);
    if (!impl->ok()) return std::nullopt;
    // Flips cairo's downward y axis: with a height of 100, user y 0 lands on device y 100 and user
    // y 90 on device y 10.
    cairo_translate(impl->cr, 0, height);
    cairo_scale(impl->cr, 1, -1);
    return DrawingContext(std::move(impl));
}

std::optional<DrawingContext> DrawingContext::makePDF(double widthPoints, double heightPoints) {
    if (!std::isfinite(widthPoints) || !std::isfinite(heightPoints) || widthPoints <= 0 || heightPoints <= 0)
        return std::nullopt;
    auto impl = std::make_unique<Impl>();
    impl->bitmap = false;
    impl->pageHeight = heightPoints;
    // The string sits in the heap-allocated Impl, so its address holds when the DrawingContext is
    // moved.
    impl->surface = cairo_pdf_surface_create_for_stream(appendToString, &impl->pdf, widthPoints, heightPoints);
    if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    impl->cr = cairo_create(impl->surface);
    if (!impl->ok()) return std::nullopt;
    return DrawingContext(std::move(impl));
}

void DrawingContext::beginPage() {
    if (impl_->bitmap || !impl_->cr || impl_->pageOpen) return;
    impl_->pageOpen = true;
    cairo_save(impl_->cr);
    // Starting from the identity drops any transformation set between pages; the save above lets
    // endPage bring it back.
    cairo_identity_matrix(impl_->cr);
    cairo_translate(impl_->cr, 0, impl_->pageHeight);
    cairo_scale(impl_->cr, 1, -1);
}

void DrawingContext::endPage() {
    if (impl_->bitmap || !impl_->cr || !impl_->pageOpen) return;
    impl_->pageOpen = false;
    // Pairs with the save in beginPage, so a saveState made on the page has to be matched before
    // the page ends.
    cairo_restore(impl_->cr);
    cairo_show_page(impl_->cr);
}

void DrawingContext::saveState() {
    impl_->saved.push_back(impl_->state);
    cairo_save(impl_->cr);
}

void DrawingContext::restoreState() {
    // An unmatched call is ignored; cairo_restore would otherwise undo beginPage's save or, with
    // nothing saved, put the context into an error state.
    if (impl_->saved.empty()) return;
    impl_->state = impl_->saved.back();
    impl_->saved.pop_back();
    cairo_restore(impl_->cr);
}

void DrawingContext::translate(double dx, double dy) { cairo_translate(impl_->cr, dx, dy); }
void DrawingContext::rotate(double radians) { cairo_rotate(impl_->cr, radians); }
void DrawingContext::scale(double sx, double sy) { cairo_scale(impl_->cr, sx, sy); }

void DrawingContext::setFillGrey(double level) { impl_->state.fill = level; }
void DrawingContext::setStrokeGrey(double level) { impl_->state.stroke = level; }
void DrawingContext::setLineWidth(double width) {
    // Zero, negative and non-finite widths fall back to 1 user unit.
    cairo_set_line_width(impl_->cr, std::isfinite(width) && width > 0 ? width : 1);
}

void DrawingContext::fillRect(const Rect& r) {
    impl_->rectangle(r, impl_->state.fill);
    cairo_fill(impl_->cr);
}

void DrawingContext::strokeRect(const Rect& r) {
    impl_->rectangle(r, impl_->state.stroke);
    cairo_stroke(impl_->cr);
}

void DrawingContext::strokeSegments(std::span<const Segment> segments) {
    if (segments.empty()) return;
    impl_->useGrey(impl_->state.stroke);
    cairo_t* cr = impl_->cr;
    cairo_new_path(cr);
    for (const Segment& s : segments) {
        // Each segment begins with its own move, so no line joins it to the one before.
        cairo_move_to(cr, s.from.x, s.from.y);
        cairo_line_to(cr, s.to.x, s.to.y);
    }
    cairo_stroke(cr);
}

void DrawingContext::strokeEllipse(const Rect& r) {
    // Written as negations so that NaN is turned away too; a zero scale would make the matrix
    // singular and put cairo into an error state.
    if (!(r.width > 0) || !(r.height > 0)) return;
    impl_->useGrey(impl_->state.stroke);
    cairo_t* cr = impl_->cr;
    cairo_new_path(cr);
    // The unit circle scaled into the rectangle; the line width is set
    // back to the untransformed one before stroking.
    cairo_save(cr);
    // A 40 by 20 rectangle at (0, 0) puts the origin at (20, 10) and scales by 20 and 10. The path
    // is not part of what cairo_restore brings back, so the ellipse survives it.
    cairo_translate(cr, r.x + r.width / 2, r.y + r.height / 2);
    cairo_scale(cr, r.width / 2, r.height / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    cairo_stroke(cr);
}

void DrawingContext::setImageSmoothing(bool on) { impl_->state.filter = on ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST; }

void DrawingContext::drawImage(const Image& image, const Rect& rect) {
    if (image.empty() || rect.width == 0 || rect.height == 0) return;
    // Only colour input is converted; a Grey8 image is used in place through the reference,
    // without copying its pixels.
    const Image grey = image.format == PixelFormat::Grey8 ? Image() : toGrey(image);
    const Image& src = image.format == PixelFormat::Grey8 ? image : grey;
    // A bitmap target takes the image's ink; a PDF page takes it as grey.
    const cairo_format_t format = impl_->bitmap ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_RGB24;
    cairo_surface_t* surface = cairo_image_surface_create(format, src.width, src.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < src.height; ++y) {
        const std::uint8_t* s = src.row(y);
        unsigned char* d = data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        if (impl_->bitmap) {
            for (int x = 0; x < src.width; ++x) d[x] = static_cast<unsigned char>(255 - s[x]);
        } else {
            auto* px = reinterpret_cast<std::uint32_t*>(d);
            // The multiplication repeats the grey in red, green and blue: 0x80 becomes 0xff808080.
            for (int x = 0; x < src.width; ++x) px[x] = 0xff000000u | (s[x] * 0x010101u);
        }
    }
    cairo_surface_mark_dirty(surface);

    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    // The origin goes to the rectangle's top edge and y turns downward to match the image's rows.
    // A 200 by 100 image in a 100 by 50 rectangle is scaled by 0.5 and -0.5.
    cairo_translate(cr, rect.x, rect.y + rect.height);
    cairo_scale(cr, rect.width / src.width, -rect.height / src.height);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_filter(pattern, impl_->state.filter);
    // Smoothing can sample beyond the border; repeating the edge pixels keeps the border from
    // fading into transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // On a bitmap SOURCE lets the white parts of the image clear ink already there.
    cairo_set_operator(cr, impl_->bitmap ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    cairo_set_source(cr, pattern);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, src.width, src.height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

namespace {

PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family.c_str());
    if (font.bold) pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
    // An absolute size is not scaled by a font resolution: 12 user units become 12 × 1024 pango
    // units.
    pango_font_description_set_absolute_size(desc, clampedFontSize(font.size) * PANGO_SCALE);
    return desc;
}

// One line of the text, laid out in the context's current transformation.
PangoLayout* lineLayout(PangoContext* context, std::string_view utf8, const Font& font) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    PangoFontDescription* desc = describe(font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    // Invalid UTF-8 is replaced, since pango expects valid text. The copy is NUL-terminated, hence
    // the -1 below, while the view itself need not be.
    gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
    return layout;
}

} // namespace

void DrawingContext::drawTextLine(std::string_view utf8, const Font& font, double x, double y) {
    if (utf8.empty() || !impl_->ok()) return;
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Glyphs are drawn downward in cairo's own sense.
    cairo_scale(cr, 1, -1);
    PangoContext* context = impl_->pangoContext();
    // The pango context is shared between calls, so it has to learn the current transformation
    // before text is laid out with it.
    pango_cairo_update_context(cr, context);
    PangoLayout* layout = lineLayout(context, utf8, font);
    // The line belongs to the layout, which is therefore released only after drawing.
    if (PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0)) {
        impl_->useGrey(impl_->state.fill);
        cairo_move_to(cr, 0, 0);
        // Large glyphs on a bitmap are filled as outlines: as glyph images
        // each would cost its whole size in memory.
        double dx = clampedFontSize(font.size), dy = 0;
        // Turns the font size into device pixels, with hypot making the result independent of
        // rotation: size 12 under a scale of 25 gives 300 and takes the outline branch.
        cairo_user_to_device_distance(cr, &dx, &dy);
        if (impl_->bitmap && std::hypot(dx, dy) > 256) {
            pango_cairo_layout_line_path(cr, line);
            cairo_fill(cr);
        } else {
            pango_cairo_show_layout_line(cr, line);
        }
    }
    g_object_unref(layout);
    cairo_restore(cr);
}

double DrawingContext::fontAscent(const Font& font) {
    if (!impl_->ok()) return 0;
    PangoFontDescription* desc = describe(font);
    PangoFontMetrics* metrics = pango_context_get_metrics(impl_->pangoContext(), desc, nullptr);
    pango_font_description_free(desc);
    const double ascent = metrics ? pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE) : 0;
    if (metrics) pango_font_metrics_unref(metrics);
    return ascent;
}

// Lays the text out under the same flip as drawTextLine so that both agree; the translation is
// left out because it cannot change the width.
double DrawingContext::textWidth(std::string_view utf8, const Font& font) {
    if (utf8.empty() || !impl_->ok()) return 0;
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    cairo_scale(cr, 1, -1);
    PangoContext* context = impl_->pangoContext();
    pango_cairo_update_context(cr, context);
    PangoLayout* layout = lineLayout(context, utf8, font);
    double width = 0;
    if (PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0)) {
        PangoRectangle logical{};
        // The logical rectangle counts advances, trailing spaces included, where the ink rectangle
        // would stop at the last mark.
        pango_layout_line_get_extents(line, nullptr, &logical);
        width = logical.width / double(PANGO_SCALE);
    }
    g_object_unref(layout);
    cairo_restore(cr);
    return width;
}

std::optional<Image> DrawingContext::takeGreyImage() {
    if (!impl_->bitmap || !impl_->ok()) return std::nullopt;
    cairo_surface_flush(impl_->surface);
    // Cairo must let go of the buffer before it is moved out. As cr is then null, a second call
    // returns nullopt.
    impl_->release();
    Image out;
    out.width = impl_->width;
    out.height = impl_->height;
    out.format = PixelFormat::Grey8;
    out.bytesPerRow = static_cast<std::size_t>(impl_->stride);
    out.pixels = std::move(impl_->pixels);
    for (auto& p : out.pixels) p = static_cast<std::uint8_t>(255 - p);
    return out;
}

std::optional<std::string> DrawingContext::finishPDF() {
    if (impl_->bitmap || !impl_->ok()) return std::nullopt;
    if (impl_->pageOpen) endPage();
    // Finishing writes the rest of the document through appendToString, so the status is read
    // afterwards and the string taken only once the surface is gone.
    cairo_surface_finish(impl_->surface);
    const bool written = cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS;
    impl_->release();
    if (!written) return std::nullopt;
    return std::move(impl_->pdf);
}

} // namespace brevanto::graphics
