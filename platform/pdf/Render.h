#pragma once
// A whole page drawn into a bitmap with one pixel per printer dot.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include "platform/graphics/Image.h"
#include "platform/pdf/Canvas.h"
#include "platform/pdf/PDFDocument.h"

namespace brevanto::pdf {

struct PixelSize {
    int width = 1;
    int height = 1;
};

// round(points × dpi / 72), halves away from zero, at least 1 each way.
// Resolutions below 1 count as 1.
PixelSize pixelSize(PageSize page, double dpiX, double dpiY);

// The most pixels one page may be rendered with: 100 million, which holds the
// longest labels of the colour printers (a metre of 4.4-inch stock at
// 720 dpi) and keeps a colour page's bitmap under 400 MB. A page drawn
// larger than this is a mistake of its document, not a label.
inline constexpr std::int64_t maxPagePixels = 100'000'000;

// True when a page of `size` pixels stays within `limit`.
inline bool fitsPixelLimit(PixelSize size, std::int64_t limit = maxPagePixels) {
    return static_cast<std::int64_t>(size.width) * size.height <= limit;
}

struct RenderOptions {
    double dpiX = 72;
    double dpiY = 72;
    graphics::PixelFormat format = graphics::PixelFormat::Grey8;
    bool antialias = true;
    std::int64_t maxPixels = maxPagePixels;
    Background background = Background::white;
};

enum class RenderError {
    noPage,        // the index is out of range or the page cannot be loaded
    noBitmap,      // the bitmap cannot be made or drawn (out of memory)
    tooLarge,      // the page would have more than `maxPixels` pixels
};

// The page on its background (white unless asked), pixelSize() large.
std::expected<graphics::Image, RenderError> renderPage(const Document& document, int index,
                                                       const RenderOptions& options);

// Renders pages one after another for a caller that is done with each page
// before it asks for the next: the drawing bitmap is kept for the next page
// of the same size and format, and the page's pixels go into the caller's
// image, whose buffer is reused the same way. The pixels are those
// renderPage() gives.
class PageRenderer {
public:
    std::expected<void, RenderError> render(const Document& document, int index, const RenderOptions& options,
                                            graphics::Image& page);
    // Lets the drawing bitmap go.
    void release() { canvas_.reset(); }
    // The bytes of the drawing bitmap it keeps; 0 when it keeps none.
    std::size_t heldBytes() const;

private:
    std::optional<Canvas> canvas_;
};

} // namespace brevanto::pdf
