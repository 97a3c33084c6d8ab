/*
 * Draws the pages of a PDF into bitmaps for the later printing steps and maps the PDF layer's
 * errors to the rasteriser's own. The visiting form does the work: it opens the document, borrows
 * spare buffers and draws each loadable page into one shared bitmap that the visitor sees before
 * the next page replaces it. The collecting form is built on it and moves each bitmap out.
 */
#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"

#include <algorithm>
#include <new>

#include "BrevantoPrintServer/conversion/JobDocument.h"
#include "BrevantoPrintServer/conversion/SparePageBuffers.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/Render.h"

namespace brevanto::server {

std::string describe(PDFRasterizerError error) {
    switch (error) {
    case PDFRasterizerError::invalidPDF: return "The document couldn't be read as a PDF.";
    case PDFRasterizerError::noPages: return "The document has no pages to print.";
    case PDFRasterizerError::pageTooLarge: return "A page of the document is too large to print.";
    // Shares the closing sentence, which also serves a value outside the enumeration.
    case PDFRasterizerError::contextCreationFailed: break;
    }
    return "A page of the document couldn't be drawn.";
}

std::expected<void, PDFRasterizerError> PDFRasterizer::rasterizeEach(std::span<const std::uint8_t> pdf,
                                                                     std::int64_t dpiX, std::int64_t dpiY,
                                                                     const PageVisitor& visit) const {
    // This fallback holds all pages in memory before the first visit, and a rasterising error
    // therefore comes before the visitor has seen anything. A visitor that returns false ends the
    // loop, which still counts as success.
    auto pages = rasterize(pdf, dpiX, dpiY);
    if (!pages) return std::unexpected(pages.error());
    // Without page indices of its own, the rasteriser's pages count as the document's.
    for (std::size_t i = 0; i < pages->size(); ++i)
        if (!visit(static_cast<int>(i), (*pages)[i])) break;
    return {};
}

namespace {

pdf::RenderOptions renderOptions(bool colour, bool sharpEdges, std::int64_t dpiX, std::int64_t dpiY) {
    pdf::RenderOptions options;
    // A resolution of zero or below is raised to 1, so the renderer is never given a scale without
    // size.
    options.dpiX = static_cast<double>(std::max<std::int64_t>(dpiX, 1));
    options.dpiY = static_cast<double>(std::max<std::int64_t>(dpiY, 1));
    // The pipeline's pageMemory() reckons with four bytes a pixel for colour and one for grey, so
    // a change of format here must be matched there.
    options.format = colour ? graphics::PixelFormat::BGRA8Premultiplied : graphics::PixelFormat::Grey8;
    options.antialias = !sharpEdges;
    return options;
}

PDFRasterizerError rasterizerError(pdf::RenderError error) {
    return error == pdf::RenderError::tooLarge ? PDFRasterizerError::pageTooLarge
                                               : PDFRasterizerError::contextCreationFailed;
}

} // namespace

std::expected<PageImages, PDFRasterizerError> PDFKitRasterizer::rasterize(std::span<const std::uint8_t> pdf,
                                                                          std::int64_t dpiX,
                                                                          std::int64_t dpiY) const {
    PageImages pages;
    auto done = rasterizeEach(pdf, dpiX, dpiY, [&](int, graphics::Image& page) {
        // The next page is drawn into the same object, so a bitmap to be kept must be taken now;
        // moving it spares a copy.
        pages.push_back(std::move(page));
        return true;
    });
    if (!done) return std::unexpected(done.error());
    return pages;
}

std::expected<void, PDFRasterizerError> PDFKitRasterizer::rasterizeEach(std::span<const std::uint8_t> pdf,
                                                                        std::int64_t dpiX, std::int64_t dpiY,
                                                                        const PageVisitor& visit) const {
    const OpenedDocument document(pdf);
    if (!document) return std::unexpected(PDFRasterizerError::invalidPDF);
    const int count = document->pageCount();
    if (count < 1) return std::unexpected(PDFRasterizerError::noPages);
    const pdf::RenderOptions options = renderOptions(colour_, sharpEdges_, dpiX, dpiY);
    // An earlier job's bitmaps when they are kept, and kept for the next job after.
    struct Lent {
        PageBuffers buffers = SparePageBuffers::shared().take();
        // Runs on every way out, including early returns and an exception from the visitor.
        // Destructors are noexcept by default, so a bad_alloc that escaped from here would end the
        // process.
        ~Lent() {
            try {
                SparePageBuffers::shared().give(std::move(buffers));
            } catch (const std::bad_alloc&) {
                // Not kept, then: they are freed here.
            }
        }
    } lent;
    pdf::PageRenderer& renderer = lent.buffers.renderer;
    graphics::Image& page = lent.buffers.page;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        // A page that cannot be loaded is left out; only a document without
        // any page fails.
        if (!document->pageSize(i)) continue;
        // A drawing error ends the run at once, though the visitor may already have had earlier
        // pages; their results are the caller's to discard.
        if (auto rendered = renderer.render(*document, i, options, page); !rendered)
            return std::unexpected(rasterizerError(rendered.error()));
        any = true;
        // The index is the document's own, skipped pages included: if the second of three pages
        // cannot be loaded, the visitor sees 0 and 2. Stopping early returns success, so a visitor
        // that stops because of an error must record it itself, as printPageByPage() does with its
        // failed variable.
        if (!visit(i, page)) return {};
    }
    if (!any) return std::unexpected(PDFRasterizerError::noPages);
    return {};
}

std::expected<graphics::Image, PDFRasterizerError> PDFKitRasterizer::rasterizePage(const pdf::Document& document,
                                                                                   int index, std::int64_t dpiX,
                                                                                   std::int64_t dpiY) const {
    // Draws into an image of its own rather than the spare buffers, so the caller owns the result
    // outright.
    auto image = pdf::renderPage(document, index, renderOptions(colour_, sharpEdges_, dpiX, dpiY));
    if (!image) return std::unexpected(rasterizerError(image.error()));
    // Without the move the bitmap would be copied, since *image is not itself a local variable
    // that return moves from.
    return std::move(*image);
}

} // namespace brevanto::server
