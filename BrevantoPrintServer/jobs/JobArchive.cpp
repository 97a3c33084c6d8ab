// The archive of a printed job: its PDF with a square annotation around
// every barcode found on its pages.
#include "BrevantoPrintServer/jobs/JobStore.h"

#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/pdf/PDFAnnotations.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/graphics/PageBudget.h"
#include "platform/pdf/Render.h"
#include "platform/text/Numbers.h"
#include "platform/vision/BarcodeDetector.h"

namespace brevanto::server {

namespace {

// Twice the page's size in points: a barcode's narrowest bars are often
// thinner than a point, which one pixel per point would blur away. The boxes
// are fractions of the page, so the resolution does not change where they go.
constexpr double kDetectionDPI = 144;

std::string boxText(const vision::NormalisedRect& r) {
    // Appended piece by piece: g++ 12 -O3 warns falsely (-Wrestrict) about
    // a one-character literal put in front of a string.
    std::string text(1, '(');
    for (double v : {r.minX, r.minY, r.width, r.height}) {
        if (text.size() > 1) text += ", ";
        text += numbers::toString(v);
    }
    text += ')';
    return text;
}

// A page's barcodes, looked for at kDetectionDPI; none when the page is too
// large to be rendered within the server's page memory.
std::optional<std::vector<vision::NormalisedRect>> detectOnPage(const pdf::Document& document, int page,
                                                                std::int32_t id) {
    pdf::RenderOptions options;
    options.dpiX = options.dpiY = kDetectionDPI;
    // One page at a time, within the server's page memory like the
    // conversion's pages (a page past the pixel limit is not rendered).
    const auto size = document.pageSize(page);
    if (!size) return std::nullopt;
    const pdf::PixelSize px = pdf::pixelSize(*size, kDetectionDPI, kDetectionDPI);
    graphics::PageBudget::Account memory(graphics::PageBudget::shared());
    if (!pdf::fitsPixelLimit(px) ||
        !memory.reserve(static_cast<std::size_t>(px.width) * static_cast<std::size_t>(px.height))) {
        serverLog("[Archive] job", id, "page", page, "too large to look for barcodes");
        return std::nullopt;
    }
    auto image = pdf::renderPage(document, page, options);
    if (!image) return std::nullopt;
    std::vector<vision::NormalisedRect> boxes;
    for (const auto& barcode : vision::detectBarcodes(*image)) boxes.push_back(barcode.boundingBox);
    return boxes;
}

} // namespace

std::filesystem::path JobStore::archiveJobDocument(std::string_view bytes, std::int32_t id,
                                                   const KnownBarcodes& known) {
    const std::filesystem::path path = directory_ / archiveName(id, now_());
    auto document = pdf::Document::open(bytes);
    if (!document) return path;

    // Every page is read before the file is written once, so the document is
    // never changed while it is being written.
    std::vector<pdf::SquareAnnotation> boxes;
    for (int page = 0; page < document->pageCount(); ++page) {
        if (!document->pageSize(page)) continue;
        // What the conversion found on this page needs no second look.
        const auto given = known.find(page);
        const auto found = given != known.end() ? std::optional(given->second) : detectOnPage(*document, page, id);
        if (!found) continue;
        for (const auto& box : *found) {
            std::string line = "Page ";
            line += numbers::toString(page);
            line += " - Barcode box: ";
            line += boxText(box);
            serverLog(line);
            // The detector measures from the bottom left, the page image from the top left.
            boxes.push_back({page, pdf::ShownBox{box.minX, 1.0 - box.maxY(), box.width, box.height}, 2});
        }
    }

    auto annotated = pdf::addSquareAnnotations(bytes, boxes);
    if (!annotated) serverLog("[Archive] job", id, "archived without barcode boxes:", annotated.error().message);
    const std::string_view out = annotated ? std::string_view(*annotated) : bytes;
    (void)files::createDirectories(directory_, 0700);
    if (auto written = files::atomicWrite(path, out, 0600); !written)
        serverLog("[Archive] job", id, "not archived:", written.error().message);
    return path;
}

} // namespace brevanto::server
