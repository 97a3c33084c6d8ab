/*
 * Changes a print job's PDF by drawing it anew: each page of the source goes into a fresh
 * document, with an image laid over it or a rectangle of it moved elsewhere. Both actions open the
 * source through the same helper and turn positions measured from the top of the page into the
 * writer's, measured from the bottom. moveRegions chains moveRegion, feeding each result into the
 * next step. An empty result means no new document was made, and the caller still holds the one it
 * passed in.
 */
#include "BrevantoPrintServer/actions/PageActions.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/graphics/ImageFile.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFWriter.h"
#include "shared-model/PageActionGeometry.h"

namespace brevanto::server {

namespace {

// The document opened with at least one page, and the size of its first.
struct OpenedPDF {
    pdf::Document document;
    // Handed to PDFWriter::make when the new document is created.
    pdf::PageSize first;
};

// Empty when the bytes do not open, when there are no pages, or when the first page has no size,
// so callers can read `first` without a check.
std::optional<OpenedPDF> openWithPages(std::string_view bytes) {
    auto document = pdf::Document::open(bytes);
    if (!document || document->pageCount() < 1) return std::nullopt;
    auto first = document->pageSize(0);
    if (!first) return std::nullopt;
    return OpenedPDF{std::move(*document), *first};
}

} // namespace

// The image is loaded before the PDF is opened, so an action without a usable image costs no
// parsing. A missing file is logged; the other failures return empty without a message.
std::optional<std::string> applyWatermark(const model::PrintActionConfig& action, std::string_view document,
                                          std::int32_t jobID, const std::filesystem::path& watermarkFolder,
                                          const LogFunction& log) {
    const model::WatermarkPlacement placement = model::watermarkPlacement(action);
    const std::string& imageName = placement.image;
    if (imageName.empty()) return std::nullopt;
    const std::filesystem::path file = watermarkFolder / imageName;
    auto image = graphics::loadImageFile(file);
    if (!image) {
        log("[Watermark] job " + std::to_string(jobID) + ": image missing at " + file.string());
        return std::nullopt;
    }
    const double x = placement.x, y = placement.y, w = placement.width, h = placement.height;
    const double opacity = placement.opacity, rotation = placement.rotation;

    auto opened = openWithPages(document);
    if (!opened) return std::nullopt;
    auto writer = pdf::PDFWriter::make(opened->first.width, opened->first.height);
    if (!writer) return std::nullopt;
    const int pages = opened->document.pageCount();
    for (int index = 0; index < pages; ++index) {
        auto size = opened->document.pageSize(index);
        if (!size) continue; // a page that does not load makes no page
        writer->beginPage();
        writer->drawPage(opened->document, index);
        const double left = x;
        // Turns the distance from the top into one from the bottom: on a page 800 high, y = 50 and
        // h = 100 put the lower edge at 650.
        const double bottom = size->height - y - h;
        // Keeps the opacity and the rotation to the image; the matching restore drops them before
        // the page ends.
        writer->save();
        writer->setAlpha(opacity);
        if (rotation != 0) {
            // Moves the origin to the image's centre so that it turns in place. With left = 100
            // and w = 200 the origin lands at 200, and drawing from -100 covers 100 to 300 again.
            writer->translate(left + w / 2, bottom + h / 2);
            // Degrees become radians, and the sign flips because the writer's y axis points up: a
            // positive rotation turns the image clockwise.
            writer->rotate(-rotation * std::numbers::pi / 180);
            writer->drawImage(*image, -w / 2, -h / 2, w, h);
        } else {
            writer->drawImage(*image, left, bottom, w, h);
        }
        writer->restore();
        writer->endPage();
    }
    auto out = writer->finish();
    if (!out) return std::nullopt;
    log("[Watermark] job " + std::to_string(jobID) + ": applied " + imageName + " to " + std::to_string(pages) +
        " page(s)");
    return out;
}

// Regions are applied in list order, each to the result of the ones before, so a later region can
// pick up what an earlier one put down. One that fails is passed over and the last good document
// is kept.
std::optional<std::string> moveRegions(const model::PrintActionConfig& action, std::string_view document,
                                       std::int32_t jobID, const LogFunction& log) {
    const std::vector<model::MoveRegion> regions = model::movingRegions(action);
    if (regions.empty()) return std::nullopt;
    std::optional<std::string> current;
    int moved = 0;
    for (const auto& region : regions) {
        // The view into `current` stays valid during the call, since `current` is replaced only
        // after moveRegion has returned.
        if (auto next = moveRegion(region, current ? std::string_view(*current) : document)) {
            current = std::move(next);
            ++moved;
        }
    }
    if (moved == 0) return std::nullopt;
    log("[Region] job " + std::to_string(jobID) + ": moved " + std::to_string(moved) + " region(s) in order");
    return current;
}

std::optional<std::string> moveRegion(const model::MoveRegion& region, std::string_view document) {
    auto opened = openWithPages(document);
    if (!opened) return std::nullopt;
    auto writer = pdf::PDFWriter::make(opened->first.width, opened->first.height);
    if (!writer) return std::nullopt;
    for (int index = 0; index < opened->document.pageCount(); ++index) {
        auto size = opened->document.pageSize(index);
        if (!size) continue;
        // The writer's origin is the page's bottom-left corner.
        const auto [source, destination] = model::regionMoveRects(region, size->width, size->height);
        // Both rectangles use the source's size; of the destination only the position counts, so
        // content is moved but not scaled.
        const double width = source.width, height = source.height;
        const double srcLeft = source.x, srcBottom = size->height - source.y - height;
        const double dstLeft = destination.x, dstBottom = size->height - destination.y - height;
        writer->beginPage();
        writer->drawPage(opened->document, index);
        // The source is blanked before the destination is drawn, so where the two overlap the
        // moved content ends up on top.
        writer->fillRect(srcLeft, srcBottom, width, height, 1);
        writer->save();
        // Set before the translation, because the rectangle is given in page coordinates; without
        // it the whole shifted page would show.
        writer->clip(dstLeft, dstBottom, width, height);
        // The destination shows what the source held, not that over what
        // was there: a region moved away and back leaves nothing behind.
        writer->fillRect(dstLeft, dstBottom, width, height, 1);
        // Shifts the page so that the source falls on the destination: from srcLeft = 50 to
        // dstLeft = 200 everything moves by 150, and the clip lets only the region through.
        writer->translate(dstLeft - srcLeft, dstBottom - srcBottom);
        // The page as it was, so the destination shows the source even
        // where the two overlap.
        writer->drawPage(opened->document, index);
        writer->restore();
        writer->endPage();
    }
    return writer->finish();
}

} // namespace brevanto::server
