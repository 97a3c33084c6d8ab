/*
 * Turns the first page of a PDF into printer dots along one of two paths, both starting in
 * firstPage, which reads, isolates and measures the page. The one-colour path draws on a grey
 * canvas and dithers with the caller's processor; its result still has to go through asPrinted for
 * orientation, mirror and invert. The colour path rasterises in colour and passes the page to the
 * server's preparation, and it gives nothing for a printer that printsInColour denies. No state is
 * kept between calls.
 */
#include "BrevantoPrintUtility/printerpage/preview/LabelPreview.h"

#include <cmath>

#include "BrevantoPrintServer/conversion/ColourPages.h"
#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "BrevantoPrinting/colour/ColourQuality.h"
#include "BrevantoPrinting/factory/GeneratorFactory.h"
#include "platform/files/Files.h"
#include "platform/pdf/Canvas.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPageCopy.h"

namespace brevanto::utility::LabelPreview {

namespace {

// A length of 4 inches at 203 per inch gives 812; 0.01 inch gives 2, which is raised to 8.
std::int64_t dots(double length, double perInch) {
    const double v = std::round(length * perInch);
    if (!(v >= 8)) return 8; // also for NaN
    // Converting a double beyond the integer's range is undefined, so huge lengths stop at 9.0e18,
    // just below the 64-bit maximum.
    return v >= 9.0e18 ? std::int64_t(9'000'000'000'000'000'000) : static_cast<std::int64_t>(v);
}

} // namespace

Dots pageSizeInDots(double widthPoints, double heightPoints, Resolution r) {
    return {dots(widthPoints / 72.0, double(r.x)), dots(heightPoints / 72.0, double(r.y))};
}

printing::PrintImage asPrinted(const printing::PrintImage& page, const printing::PrinterOptions& options) {
    return printing::PrintImage::prepared(page, options);
}

namespace {

struct FirstPage {
    pdf::Document document;
    Dots size;
};

// The first page whole, in its own document, and its size at the resolution;
// none when it cannot be read or would pass the pixel limit. Only a regular
// file (a link is followed to one) as large as a job may be is read: a FIFO
// would hold up the preview, /dev/zero would never end.
std::optional<FirstPage> firstPage(const std::filesystem::path& file, Resolution resolution) {
    const auto bytes = files::readRegularFileFollowingLinks(file, pdf::Document::maxFileBytes);
    if (!bytes) return std::nullopt;
    const auto whole = pdf::mediaBoxPage(*bytes, 0);
    if (!whole) return std::nullopt;
    auto document = pdf::Document::open(*whole);
    if (!document) return std::nullopt;
    const auto box = document->pageSize(0);
    // The negated comparisons also turn away a NaN size, which a plain test for zero or less would
    // let through.
    if (!box || !(box->width > 0) || !(box->height > 0)) return std::nullopt;
    // Each side is compared with the limit before the two are multiplied: sides of up to
    // 60,000,000 give a product that fits 64 bits, while two capped at 9.0e18 would overflow. The
    // same test lets renderPDFPage narrow the sides to int. A page of 288 by 432 points at 203 dpi
    // gives 812 × 1218, or 989,016 pixels, and passes.
    const Dots size = pageSizeInDots(box->width, box->height, resolution);
    // Past the limit the bitmap surface is not made, as when it cannot be.
    if (size.width > pixelLimit || size.height > pixelLimit || size.width * size.height >= pixelLimit)
        return std::nullopt;
    return FirstPage{std::move(*document), size};
}

} // namespace

std::expected<PDFPage, PDFFailure> renderPDFPage(const std::filesystem::path& file, Resolution resolution,
                                                 const printing::ProcessingOptions& dithering,
                                                 const printing::ImageProcessor& processor) {
    const auto nothing = [] { return std::unexpected(PDFFailure{}); };
    const auto first = firstPage(file, resolution);
    if (!first) return nothing();
    const Dots size = first->size;
    const auto box = first->document.pageSize(0);
    auto canvas = pdf::Canvas::make(int(size.width), int(size.height), graphics::PixelFormat::Grey8);
    if (!canvas) return nothing();
    // The scale comes from the rounded size, not from dpi / 72, so the page fills the bitmap to
    // its edges. A width of 100 points at 203 dpi is 281.94 dots, rounded to 282, and is scaled by
    // 2.82.
    canvas->scale(double(size.width) / box->width, double(size.height) / box->height);
    if (!canvas->drawPage(first->document, 0)) return nothing();
    const auto image = canvas->image();
    if (!image) return nothing();

    auto dithered = processor.process(*image, dithering);
    // Dithering is the one step here whose failure carries a message; the earlier ones return an
    // empty failure.
    if (!dithered) return std::unexpected(PDFFailure{printing::description(dithered.error())});
    return PDFPage{std::move(*dithered), size};
}

bool printsInColour(const model::PrinterConfig& printer) {
    const auto generator = printing::makeGenerator(printer.language);
    return generator && printing::asColourGenerator(*generator) != nullptr;
}

std::expected<ColourPDFPage, PDFFailure> renderColourPDFPage(const std::filesystem::path& file,
                                                             const model::PrinterConfig& printer) {
    const auto nothing = [] { return std::unexpected(PDFFailure{}); };
    const auto generator = printing::makeGenerator(printer.language);
    const auto* colour = generator ? printing::asColourGenerator(*generator) : nullptr;
    if (!colour) return nothing();
    const Resolution resolution{printer.dpiX(), printer.dpiY()};
    const auto first = firstPage(file, resolution);
    if (!first) return nothing();
    const auto quality = printing::ColourQuality::fromJSON(printer.colourQuality);
    const server::PDFKitRasterizer rasterizer(true, quality.sharpEdges);
    auto drawn = rasterizer.rasterizePage(first->document, 0, resolution.x, resolution.y);
    if (!drawn) return nothing();
    server::PageImages pages;
    pages.push_back(std::move(*drawn));
    auto prepared = server::prepareColourPages(*colour, printer, quality, std::move(pages));
    if (!prepared) return std::unexpected(PDFFailure{prepared.error().message});
    // front() on an empty list is undefined, so a preparation that succeeds without pages counts
    // as nothing to show.
    if (prepared->pages.empty()) return nothing();
    return ColourPDFPage{std::move(prepared->pages.front()), first->size};
}

} // namespace brevanto::utility::LabelPreview
