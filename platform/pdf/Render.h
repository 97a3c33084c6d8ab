#pragma once
// A whole page drawn into a bitmap with one pixel per printer dot.
#include <expected>

#include "platform/graphics/Image.h"
#include "platform/pdf/PDFDocument.h"

namespace brevanto::pdf {

struct PixelSize {
    int width = 1;
    int height = 1;
};

// round(points × dpi / 72), halves away from zero, at least 1 each way.
// Resolutions below 1 count as 1.
PixelSize pixelSize(PageSize page, double dpiX, double dpiY);

struct RenderOptions {
    double dpiX = 72;
    double dpiY = 72;
    graphics::PixelFormat format = graphics::PixelFormat::Grey8;
    bool antialias = true;
};

enum class RenderError {
    noPage,        // the index is out of range or the page cannot be loaded
    noBitmap,      // the bitmap cannot be made or drawn (size too large, out of memory)
};

// The page on a white background, pixelSize() large.
std::expected<graphics::Image, RenderError> renderPage(const Document& document, int index,
                                                       const RenderOptions& options);

} // namespace brevanto::pdf
