/*
 * Draws a new PDF through a cairo PDF surface whose output collects in a string. Calls run from
 * make through beginPage, drawing and endPage for each page to finish, which hands the string
 * over. beginPage flips cairo's downward y axis, and drawPage and drawImage flip it back locally
 * for content that runs from the top down. Alpha is tracked beside cairo's own state and applied
 * by each drawing method, so save and restore keep the two in step.
 */
#include "platform/pdf/PDFWriter.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/pdf/PDFInternal.h"

namespace brevanto::pdf {

namespace {

// The closure is the address of Impl::pdf. Impl lives on the heap, so moving a PDFWriter leaves
// that address valid.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

struct PDFWriter::Impl {
    std::string pdf; // written by cairo as the document grows
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    double pageHeight = 0;
    bool pageOpen = false;
    double alpha = 1;
    // One entry for each save() still open on the page, matching cairo's own stack above the state
    // beginPage saved.
    std::vector<double> savedAlpha;
    bool drewPages = false; // the surface holds fonts of those documents until it is finished

    ~Impl() { release(); }
    // Can run twice, from finish() and then the destructor: the pointers are nulled and the flag
    // is cleared. The fonts go last, since the surface uses them until it is destroyed. Destroying
    // an unfinished surface can still write to `pdf`, which is alive because members outlast the
    // destructor's body.
    void release() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        cr = nullptr;
        surface = nullptr;
        if (std::exchange(drewPages, false)) releaseKeptFonts();
    }
    bool ok() const { return cr && cairo_status(cr) == CAIRO_STATUS_SUCCESS; }
};

PDFWriter::PDFWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PDFWriter::PDFWriter(PDFWriter&&) noexcept = default;
PDFWriter& PDFWriter::operator=(PDFWriter&&) noexcept = default;
PDFWriter::~PDFWriter() = default;

std::optional<PDFWriter> PDFWriter::make(double widthPoints, double heightPoints) {
    if (!std::isfinite(widthPoints) || !std::isfinite(heightPoints) || widthPoints <= 0 || heightPoints <= 0)
        return std::nullopt;
    auto impl = std::make_unique<Impl>();
    impl->pageHeight = heightPoints;
    impl->surface = cairo_pdf_surface_create_for_stream(appendToString, &impl->pdf, widthPoints, heightPoints);
    if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    impl->cr = cairo_create(impl->surface);
    if (!impl->ok()) return std::nullopt;
    return PDFWriter(std::move(impl));
}

void PDFWriter::beginPage() {
    if (!impl_->cr || impl_->pageOpen) return;
    impl_->pageOpen = true;
    impl_->alpha = 1;
    impl_->savedAlpha.clear();
    cairo_save(impl_->cr);
    // The matrix and clip are reset first, so nothing set between pages carries over. Then y maps
    // to pageHeight - y: on a page 800 points high, y = 100 lies 700 points below the top edge.
    cairo_identity_matrix(impl_->cr);
    cairo_reset_clip(impl_->cr);
    cairo_translate(impl_->cr, 0, impl_->pageHeight);
    cairo_scale(impl_->cr, 1, -1);
}

void PDFWriter::endPage() {
    if (!impl_->cr || !impl_->pageOpen) return;
    // States saved on the page and left open end with it.
    while (!impl_->savedAlpha.empty()) restore();
    impl_->pageOpen = false;
    cairo_restore(impl_->cr);
    cairo_show_page(impl_->cr);
}

void PDFWriter::save() {
    if (!impl_->pageOpen) return;
    impl_->savedAlpha.push_back(impl_->alpha);
    cairo_save(impl_->cr);
}

// The empty check keeps an unmatched restore from popping the state beginPage saved, which holds
// the page apart from the flip.
void PDFWriter::restore() {
    if (impl_->savedAlpha.empty()) return;
    impl_->alpha = impl_->savedAlpha.back();
    impl_->savedAlpha.pop_back();
    cairo_restore(impl_->cr);
}

void PDFWriter::translate(double dx, double dy) { cairo_translate(impl_->cr, dx, dy); }
void PDFWriter::rotate(double radians) { cairo_rotate(impl_->cr, radians); }

void PDFWriter::clip(double x, double y, double width, double height) {
    cairo_new_path(impl_->cr);
    cairo_rectangle(impl_->cr, x, y, width, height);
    cairo_clip(impl_->cr);
}

// NaN passes through std::clamp unchanged, so it is replaced by full alpha first; 1.5 becomes 1
// and -2 becomes 0.
void PDFWriter::setAlpha(double alpha) { impl_->alpha = std::clamp(std::isnan(alpha) ? 1.0 : alpha, 0.0, 1.0); }

void PDFWriter::fillRect(double x, double y, double width, double height, double grey) {
    if (!impl_->pageOpen) return;
    grey = std::clamp(std::isfinite(grey) ? grey : 0.0, 0.0, 1.0);
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    cairo_set_source_rgba(cr, grey, grey, grey, impl_->alpha);
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
}

bool PDFWriter::drawPage(const Document& document, int index) {
    if (!impl_->pageOpen) return false;
    PopplerPage* page = document.impl().page(index);
    if (!page) return false;
    // Both flags are set before rendering, so the fonts are let go of even when drawing fails. The
    // writer needs its own flag because its surface can hold the fonts after the document has
    // closed.
    document.impl().drawn = true;
    impl_->drewPages = true;
    double width = 0, height = 0;
    poppler_page_get_size(page, &width, &height);
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    // Poppler draws from the page's top-left corner downwards.
    cairo_translate(cr, 0, height);
    cairo_scale(cr, 1, -1);
    const bool translucent = impl_->alpha < 1;
    // The page is drawn into a group and faded once as a whole. Fading each item separately would
    // let overlapping items show through one another.
    if (translucent) cairo_push_group(cr);
    poppler_page_render_for_printing(page, cr);
    if (translucent) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, impl_->alpha);
    }
    cairo_restore(cr);
    g_object_unref(page);
    // cairo's error status sticks to the context, so this is also false after an earlier drawing
    // failed.
    return impl_->ok();
}

bool PDFWriter::drawImage(const graphics::Image& image, double x, double y, double width, double height) {
    // A zero scale cannot be inverted and would put the context into a lasting error state, so an
    // empty rectangle is refused before cairo sees it.
    if (!impl_->pageOpen || width == 0 || height == 0) return false;
    cairo_surface_t* source = makeImageSurface(image);
    if (!source) return false;
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    // The origin moves to the top edge and y runs down in image pixels. For a 100 by 50 image
    // drawn 200 by 100 at y = 10, row 0 starts at 110 and the scale of -2 brings the last row's
    // edge to 10.
    cairo_translate(cr, x, y + height);
    cairo_scale(cr, width / image.width, -height / image.height);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // The picture's own edge pixels reach its border instead of fading out.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, image.width, image.height);
    // The padded pattern has no outer edge, so without this clip the paint would spread beyond the
    // rectangle.
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, impl_->alpha);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(source);
    return impl_->ok();
}

std::optional<std::string> PDFWriter::finish() {
    if (!impl_->ok()) return std::nullopt;
    if (impl_->pageOpen) endPage();
    // Finishing writes the remaining output into `pdf`, so the status is read after it and before
    // release() drops the surface. The string is moved out last, when nothing can append to it. A
    // second call returns nullopt, as the context is gone.
    cairo_surface_finish(impl_->surface);
    const bool written = cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS;
    impl_->release();
    if (!written) return std::nullopt;
    return std::move(impl_->pdf);
}

} // namespace brevanto::pdf
