#include "BrevantoPrintServer/actions/PageActions.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/graphics/ImageFile.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFWriter.h"

namespace brevanto::server {

namespace {

std::optional<std::string> parameter(const model::PrintActionConfig& action, const std::string& key) {
    auto it = action.parameters.find(key);
    if (it == action.parameters.end()) return std::nullopt;
    return it->second;
}

double number(const model::PrintActionConfig& action, const std::string& key, double fallback) {
    auto text = parameter(action, key);
    if (!text) return fallback;
    return actionNumber(*text).value_or(fallback);
}

// The document opened with at least one page, and the size of its first.
struct OpenedPDF {
    pdf::Document document;
    pdf::PageSize first;
};

std::optional<OpenedPDF> openWithPages(std::string_view bytes) {
    auto document = pdf::Document::open(bytes);
    if (!document || document->pageCount() < 1) return std::nullopt;
    auto first = document->pageSize(0);
    if (!first) return std::nullopt;
    return OpenedPDF{std::move(*document), *first};
}

} // namespace

std::optional<std::string> applyWatermark(const model::PrintActionConfig& action, std::string_view document,
                                          std::int32_t jobID, const std::filesystem::path& watermarkFolder,
                                          const LogFunction& log) {
    const std::string imageName = parameter(action, "image").value_or("");
    if (imageName.empty()) return std::nullopt;
    const std::filesystem::path file = watermarkFolder / imageName;
    auto image = graphics::loadImageFile(file);
    if (!image) {
        log("[Watermark] job " + std::to_string(jobID) + ": image missing at " + file.string());
        return std::nullopt;
    }
    const double x = number(action, "x", 0);
    const double y = number(action, "y", 0);
    const double w = number(action, "w", 144);
    const double h = number(action, "h", 72);
    const double opacity = number(action, "opacity", 1);
    const double rotation = number(action, "rotation", 0);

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
        const double bottom = size->height - y - h;
        writer->save();
        writer->setAlpha(opacity);
        if (rotation != 0) {
            writer->translate(left + w / 2, bottom + h / 2);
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

std::optional<std::string> moveRegions(const model::PrintActionConfig& action, std::string_view document,
                                       std::int32_t jobID, const LogFunction& log) {
    std::vector<model::MoveRegion> regions;
    for (auto& region : model::MoveRegion::decodeList(parameter(action, "regions").value_or("[]")))
        if (region.srcW > 0 && region.srcH > 0) regions.push_back(std::move(region));
    if (regions.empty()) return std::nullopt;
    std::optional<std::string> current;
    int moved = 0;
    for (const auto& region : regions) {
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
        const double W = size->width, H = size->height;
        const double srcLeft = W * region.srcX, srcBottom = H - H * (region.srcY + region.srcH);
        const double dstLeft = W * region.dstX, dstBottom = H - H * (region.dstY + region.srcH);
        const double width = W * region.srcW, height = H * region.srcH;
        writer->beginPage();
        writer->drawPage(opened->document, index);
        writer->fillRect(srcLeft, srcBottom, width, height, 1);
        writer->save();
        writer->clip(dstLeft, dstBottom, width, height);
        // The destination shows what the source held, not that over what
        // was there: a region moved away and back leaves nothing behind.
        writer->fillRect(dstLeft, dstBottom, width, height, 1);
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
