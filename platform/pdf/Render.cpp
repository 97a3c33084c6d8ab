/*
 * Turns a page size and resolution into pixel dimensions, then draws the page on a Canvas of that
 * size and copies the pixels out. PageRenderer checks the size before it makes a bitmap and keeps
 * its canvas between calls; renderPage runs one such renderer for a single page.
 */
#include "platform/pdf/Render.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/pdf/Canvas.h"

namespace brevanto::pdf {

namespace {

int roundedDots(double v) {
    // std::round rounds halves away from zero; clamp before converting so an
    // absurd page size fails as "no bitmap" later instead of overflowing here.
    double r = std::round(v);
    // Written as a negation so that NaN, which fails every comparison, also gives 1.
    if (!(r >= 1)) return 1;
    if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

} // namespace

// A page of 288 by 432 points at 203 dpi gives 812 by 1218 pixels.
PixelSize pixelSize(PageSize page, double dpiX, double dpiY) {
    const double sx = std::max(dpiX, 1.0) / 72.0;
    const double sy = std::max(dpiY, 1.0) / 72.0;
    return {roundedDots(page.width * sx), roundedDots(page.height * sy)};
}

std::expected<graphics::Image, RenderError> renderPage(const Document& document, int index,
                                                       const RenderOptions& options) {
    PageRenderer renderer;
    graphics::Image page;
    if (auto rendered = renderer.render(document, index, options, page); !rendered)
        return std::unexpected(rendered.error());
    return page;
}

std::expected<void, RenderError> PageRenderer::render(const Document& document, int index,
                                                      const RenderOptions& options, graphics::Image& page) {
    auto size = document.pageSize(index);
    if (!size) return std::unexpected(RenderError::noPage);
    const PixelSize px = pixelSize(*size, options.dpiX, options.dpiY);
    if (!fitsPixelLimit(px, options.maxPixels)) return std::unexpected(RenderError::tooLarge);
    const bool sameBitmap = canvas_ && canvas_->width() == px.width && canvas_->height() == px.height &&
                            canvas_->format() == options.format && canvas_->background() == options.background;
    // A kept canvas is reused only when size, format and background all match and it can be
    // cleared; otherwise a new one is made.
    if (!sameBitmap || !canvas_->clear()) {
        canvas_.reset(); // before the next one is made: never two at once
        canvas_ = Canvas::make(px.width, px.height, options.format, options.background);
        if (!canvas_) return std::unexpected(RenderError::noBitmap);
    }
    // Uses the same floor of 1 dpi as pixelSize, so the drawing and the bitmap agree in scale.
    canvas_->scale(std::max(options.dpiX, 1.0) / 72.0, std::max(options.dpiY, 1.0) / 72.0);
    canvas_->setAntialias(options.antialias);
    if (!canvas_->drawPage(document, index) || !canvas_->copyTo(page)) {
        // A canvas that failed is dropped, so the next call starts with a new one.
        canvas_.reset();
        return std::unexpected(RenderError::noBitmap);
    }
    return {};
}

std::size_t PageRenderer::heldBytes() const {
    // The canvas draws in 4 bytes a pixel whatever the page's format.
    return canvas_ ? static_cast<std::size_t>(canvas_->width()) * static_cast<std::size_t>(canvas_->height()) * 4 : 0;
}

} // namespace brevanto::pdf
