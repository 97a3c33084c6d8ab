#include "BrevantoPrintUtility/printerpage/preview/LabelPreview.h"

#include <cmath>

#include "platform/files/Files.h"
#include "platform/pdf/Canvas.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPageCopy.h"

namespace brevanto::utility::LabelPreview {

namespace {

std::int64_t dots(double length, double perInch) {
    const double v = std::round(length * perInch);
    if (!(v >= 8)) return 8; // also for NaN
    return v >= 9.0e18 ? std::int64_t(9'000'000'000'000'000'000) : static_cast<std::int64_t>(v);
}

} // namespace

Dots pageSizeInDots(double widthPoints, double heightPoints, Resolution r) {
    return {dots(widthPoints / 72.0, double(r.x)), dots(heightPoints / 72.0, double(r.y))};
}

printing::PrintImage asPrinted(const printing::PrintImage& page, const printing::PrinterOptions& options) {
    return printing::PrintImage::prepared(page, options);
}

std::expected<PDFPage, PDFFailure> renderPDFPage(const std::filesystem::path& file, Resolution resolution,
                                                 const printing::ProcessingOptions& dithering,
                                                 const printing::ImageProcessor& processor) {
    const auto nothing = [] { return std::unexpected(PDFFailure{}); };
    const auto bytes = files::readFile(file);
    if (!bytes) return nothing();
    const auto whole = pdf::mediaBoxPage(*bytes, 0);
    if (!whole) return nothing();
    const auto document = pdf::Document::open(*whole);
    if (!document) return nothing();
    const auto box = document->pageSize(0);
    if (!box || !(box->width > 0) || !(box->height > 0)) return nothing();

    const Dots size = pageSizeInDots(box->width, box->height, resolution);
    // Past the limit the bitmap surface is not made, as when it cannot be.
    if (size.width > pixelLimit || size.height > pixelLimit || size.width * size.height >= pixelLimit)
        return nothing();
    auto canvas = pdf::Canvas::make(int(size.width), int(size.height), graphics::PixelFormat::Grey8);
    if (!canvas) return nothing();
    canvas->scale(double(size.width) / box->width, double(size.height) / box->height);
    if (!canvas->drawPage(*document, 0)) return nothing();
    const auto image = canvas->image();
    if (!image) return nothing();

    auto dithered = processor.process(*image, dithering);
    if (!dithered) return std::unexpected(PDFFailure{printing::description(dithered.error())});
    return PDFPage{std::move(*dithered), size};
}

} // namespace brevanto::utility::LabelPreview
