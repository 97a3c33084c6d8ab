#pragma once
// Pages of a PDF as bitmaps with one pixel per printer dot.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

namespace brevanto::server {

enum class PDFRasterizerError {
    invalidPDF,            // the bytes cannot be opened as a PDF document
    noPages,               // the document has no page, or none could be loaded
    contextCreationFailed, // a page's bitmap cannot be made
    pageTooLarge,          // a page would have more than pdf::maxPagePixels dots
};

// The case as the job history shows it, a plain English sentence ("The
// document couldn't be read as a PDF."); the app shows it in its language.
std::string describe(PDFRasterizerError error);

using PageImages = std::vector<graphics::Image>;

class PDFRasterizer {
public:
    virtual ~PDFRasterizer() = default;
    // One bitmap per page, in page order, at dpiX × dpiY (values below 1
    // count as 1).
    virtual std::expected<PageImages, PDFRasterizerError> rasterize(std::span<const std::uint8_t> pdf,
                                                                    std::int64_t dpiX,
                                                                    std::int64_t dpiY) const = 0;

    // Gets each page's bitmap with the index of its page in the document;
    // false stops the rasterising there. The bitmap stays the rasteriser's
    // and is drawn over for the next page, unless it is moved away.
    using PageVisitor = std::function<bool(int pageIndex, graphics::Image& page)>;
    // The same pages one at a time, each handed to `visit` before the next
    // is made, so that no more than one is held; the errors of rasterize(),
    // raised when they happen (after the pages before have been visited). A
    // stop by `visit` is no error. This one rasterises every page first.
    virtual std::expected<void, PDFRasterizerError> rasterizeEach(std::span<const std::uint8_t> pdf, std::int64_t dpiX,
                                                                  std::int64_t dpiY, const PageVisitor& visit) const;
};

} // namespace brevanto::server
