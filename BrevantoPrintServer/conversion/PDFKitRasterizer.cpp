#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"

#include <algorithm>

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/Render.h"

namespace brevanto::server {

std::string describe(PDFRasterizerError error) {
    const char* name = "contextCreationFailed";
    switch (error) {
    case PDFRasterizerError::invalidPDF: name = "invalidPDF"; break;
    case PDFRasterizerError::noPages: name = "noPages"; break;
    case PDFRasterizerError::pageTooLarge: name = "pageTooLarge"; break;
    case PDFRasterizerError::contextCreationFailed: break;
    }
    return std::string("The operation couldn’t be completed. (PDFRasterizerError.") + name + ")";
}

std::expected<PageImages, PDFRasterizerError> PDFKitRasterizer::rasterize(std::span<const std::uint8_t> pdf,
                                                                          std::int64_t dpiX,
                                                                          std::int64_t dpiY) const {
    auto document = pdf::Document::open(pdf);
    if (!document) return std::unexpected(PDFRasterizerError::invalidPDF);
    const int count = document->pageCount();
    if (count < 1) return std::unexpected(PDFRasterizerError::noPages);
    PageImages pages;
    pages.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // A page that cannot be loaded is left out; only a document without
        // any page fails.
        if (!document->pageSize(i)) continue;
        auto page = rasterizePage(*document, i, dpiX, dpiY);
        if (!page) return std::unexpected(page.error());
        pages.push_back(std::move(*page));
    }
    if (pages.empty()) return std::unexpected(PDFRasterizerError::noPages);
    return pages;
}

std::expected<graphics::Image, PDFRasterizerError> PDFKitRasterizer::rasterizePage(const pdf::Document& document,
                                                                                   int index, std::int64_t dpiX,
                                                                                   std::int64_t dpiY) const {
    pdf::RenderOptions options;
    options.dpiX = static_cast<double>(std::max<std::int64_t>(dpiX, 1));
    options.dpiY = static_cast<double>(std::max<std::int64_t>(dpiY, 1));
    options.format = colour_ ? graphics::PixelFormat::BGRA8Premultiplied : graphics::PixelFormat::Grey8;
    options.antialias = !sharpEdges_;
    auto image = pdf::renderPage(document, index, options);
    if (!image)
        return std::unexpected(image.error() == pdf::RenderError::tooLarge ? PDFRasterizerError::pageTooLarge
                                                                          : PDFRasterizerError::contextCreationFailed);
    return std::move(*image);
}

} // namespace brevanto::server
