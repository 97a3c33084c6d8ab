/*
 * Makes the PDF that shows what a job looks like in print, and places the barcodes found during
 * conversion on that PDF's pages. A document recognised as a raw label program is parsed and drawn
 * as vectors; otherwise its pages are rasterised and cut into labels, and where neither works the
 * document's own bytes come back. The barcode mapping is handed only the finished PDF, so it
 * relies on the page order and page size that the label cutting produces: change one and the other
 * must follow.
 */
#include "BrevantoPrintServer/conversion/PrintedLookPDF.h"

#include <algorithm>

#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"
#include "BrevantoPrintServer/conversion/PageExtraction.h"
#include "BrevantoPrintServer/conversion/RawLabelDrawing.h"
#include "BrevantoPrintServer/conversion/RawLabelRendering.h"
#include "BrevantoPrintServer/conversion/RawLanguage.h"
#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/text/Numbers.h"
#include "platform/text/Unicode.h"

namespace brevanto::server {

namespace {

// Copies the bytes unchanged; the explicit length keeps zero bytes inside a binary document.
std::string asString(std::span<const std::uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string sizeText(const std::string& pdf) { return numbers::toString(static_cast<std::uint64_t>(pdf.size())); }

// Hundredths of a millimetre to points.
double points(std::int64_t hundredthsOfMillimetre) { return double(hundredthsOfMillimetre) / 100.0 / 25.4 * 72.0; }

} // namespace

// The page is measured in points and the elements in dots, so a label 812 dots wide at 203 dpi
// gives a page of 812 * 72 / 203 = 288 points. A resolution below 1 counts as 1 in both the page
// size and the scale, which keeps the two in step.
std::optional<std::string> drawLabelAsPDF(const RawLabel& label) {
    if (!rawLabelFitsLimits(label.widthDots, label.heightDots)) return std::nullopt;
    const double sx = label.dpiX < 1 ? 72.0 : 72.0 / double(label.dpiX);
    const double sy = 72.0 / double(std::max<std::int64_t>(label.dpiY, 1));
    const double width = double(label.widthDots) * 72.0 / double(std::max<std::int64_t>(label.dpiX, 1));
    const double height = double(label.heightDots) * sy;
    auto context = graphics::DrawingContext::makePDF(width, height);
    if (!context) return std::nullopt;
    context->beginPage();
    context->setFillGrey(1);
    // Painted before the scale is set, because width and height are already points; under the dot
    // scale the white would cover only part of the page.
    context->fillRect({0, 0, width, height});
    context->saveState();
    context->scale(sx, sy);
    drawLabelElements(label.elements, *context, label.heightDots);
    context->restoreState();
    context->endPage();
    return context->finishPDF();
}

// Always returns something to show: each failed step falls back to the document as it came.
std::string renderPrintedLookPDF(std::span<const std::uint8_t> document, const model::PrinterConfig& printer,
                                 std::optional<std::string_view> media) {
    const RawLanguageDetection raw = detectRawLanguage(document);
    if (raw.language) {
        const std::string& language = *raw.language;
        auto label = parseRawLabel(text::uppercased(language), raw.text, printerResolution(printer));
        std::optional<std::string> pdf = label ? drawLabelAsPDF(*label) : std::nullopt;
        if (pdf) {
            serverLog("[PDF] rendered raw " + language + " job to a printed-look PDF (" + sizeText(*pdf) + " bytes)");
            return std::move(*pdf);
        }
        serverLog("[PDF] raw " + language + ": couldn't render to PDF — using the original document");
        // A recognised raw job ends here even when it can't be drawn; label cutting is for
        // documents with no raw language.
        return asString(document);
    }
    if (auto pdf = renderExtractedLabelsPDF(document, printer, media)) {
        serverLog("[PDF] rendered extracted label(s) to a PDF (" + sizeText(*pdf) + " bytes)");
        return std::move(*pdf);
    }
    return asString(document);
}

std::string renderRawToPDF(std::string_view language, std::string_view text, const model::PrinterConfig& printer,
                           std::optional<std::int64_t> sourceDPI) {
    const Resolution dpi = printerResolution(printer);
    // Positions in the program are read at the resolution it was written for, and only the parsed
    // label is then rescaled to the printer's.
    const Resolution parseAt = sourceDPI ? Resolution{*sourceDPI, *sourceDPI} : dpi;
    auto label = parseRawLabel(text::uppercased(language), text, parseAt);
    // On failure the caller gets the program text itself, which is not a PDF.
    if (!label) return std::string(text);
    if (sourceDPI) *label = label->scaled(dpi.x, dpi.y);
    if (auto pdf = drawLabelAsPDF(*label)) return std::move(*pdf);
    return std::string(text);
}

std::optional<std::string> renderExtractedLabelsPDF(std::span<const std::uint8_t> document,
                                                    const model::PrinterConfig& printer,
                                                    std::optional<std::string_view> media) {
    const auto group = findExtractionGroup(printer, media);
    if (!group || group->regions.empty()) return std::nullopt;
    const Resolution dpi = printerResolution(printer);
    const PDFKitRasterizer rasterizer(false, false);
    // Must use the same resolution as extractRegion below, which turns crops into dots with it: at
    // 203 dpi a crop of 2540 removes 203 dots.
    auto pages = rasterizer.rasterize(document, dpi.x, dpi.y);
    if (!pages || pages->empty()) return std::nullopt;

    const auto& first = group->regions.front();
    // The first region sets the size of every page; a label from another region keeps its own size
    // on it.
    auto context = graphics::DrawingContext::makePDF(points(first.labelWidth), points(first.labelHeight));
    if (!context) return std::nullopt;
    for (auto& page : *pages) {
        for (const auto& region : group->regions) {
            const graphics::Image label = extractRegion(page, region, dpi.x, dpi.y);
            context->beginPage();
            context->drawImage(label, {0, 0, points(region.labelWidth), points(region.labelHeight)});
            context->endPage();
        }
        // Each page's bitmap is large: let it go once its labels are cut.
        page = graphics::Image();
    }
    return context->finishPDF();
}

PageBoxes barcodesOnPrintedLook(const std::vector<FoundBarcodes>& found, std::string_view document,
                                std::string_view printedLook, const model::PrinterConfig& printer,
                                std::optional<std::string_view> media) {
    PageBoxes boxes;
    if (found.empty()) return boxes;
    const bool labels = found.front().region.has_value();
    // The first entry decides for the whole list whether the boxes belong to pages or to cut
    // labels.
    if (!labels) {
        // The job's own pages: the printed look is the document as it came.
        if (printedLook != document) return boxes;
        for (const auto& image : found) boxes[image.page] = image.boxes;
        return boxes;
    }
    // One page per label, in the order they were cut, each page the size of
    // the group's first region with the label in its lower-left corner
    // (renderExtractedLabelsPDF).
    const auto group = findExtractionGroup(printer, media);
    if (!group || group->regions.empty()) return boxes;
    const auto& first = group->regions.front();
    auto pdf = pdf::Document::open(printedLook);
    // Entry k is matched to page k purely by position, so a differing page count gives no boxes.
    // The size checks keep the divisions below from dividing by zero.
    if (!pdf || pdf->pageCount() != static_cast<int>(found.size()) || first.labelWidth <= 0 || first.labelHeight <= 0)
        return boxes;
    for (std::size_t k = 0; k < found.size(); ++k) {
        // One entry that doesn't fit the group discards the boxes gathered so far too.
        if (!found[k].region || *found[k].region >= group->regions.size()) return {};
        const auto& region = group->regions[*found[k].region];
        // Boxes are fractions of the label but must become fractions of the page. With a first
        // region 10160 wide and this one 5080, sx is 0.5, so a box at 0.4 with width 0.2 moves to
        // 0.2 with width 0.1. Both share the lower-left origin, so no offset is added.
        const double sx = points(region.labelWidth) / points(first.labelWidth);
        const double sy = points(region.labelHeight) / points(first.labelHeight);
        auto& onPage = boxes[static_cast<int>(k)];
        for (const auto& b : found[k].boxes) onPage.push_back({b.minX * sx, b.minY * sy, b.width * sx, b.height * sy});
    }
    return boxes;
}

} // namespace brevanto::server
