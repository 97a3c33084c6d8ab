/*
 * Turns the text parameters of print actions into geometry for drawing. Actions are first filtered
 * by timing and sorted; each one's parameters are then looked up by key and parsed, with defaults
 * filling the gaps. Region fractions become page units only in the last step, once the page size
 * is known.
 */
#include "shared-model/PageActionGeometry.h"

#include <algorithm>
#include <optional>

namespace brevanto::model {

namespace {

std::optional<std::string> parameter(const PrintActionConfig& action, const std::string& key) {
    auto it = action.parameters.find(key);
    if (it == action.parameters.end()) return std::nullopt;
    return it->second;
}

double number(const PrintActionConfig& action, const std::string& key, double fallback) {
    auto text = parameter(action, key);
    // A missing key and unreadable text end alike: "abc" for "w" gives 144, just as no "w" does.
    if (!text) return fallback;
    return actionNumber(*text).value_or(fallback);
}

} // namespace

std::vector<PrintActionConfig> actionsInRunOrder(const std::vector<PrintActionConfig>& actions, bool before) {
    std::vector<PrintActionConfig> wanted;
    for (const auto& action : actions)
        if (action.runsBeforePrinting() == before) wanted.push_back(action);
    // Must stay stable: orders 2, 1, 1 run as second, third, first, which keeps the listed order
    // of equals.
    std::stable_sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    return wanted;
}

WatermarkPlacement watermarkPlacement(const PrintActionConfig& action) {
    WatermarkPlacement p;
    p.image = parameter(action, "image").value_or("");
    p.x = number(action, "x", p.x);
    p.y = number(action, "y", p.y);
    p.width = number(action, "w", p.width);
    p.height = number(action, "h", p.height);
    p.opacity = number(action, "opacity", p.opacity);
    p.rotation = number(action, "rotation", p.rotation);
    return p;
}

std::vector<MoveRegion> movingRegions(const PrintActionConfig& action) {
    std::vector<MoveRegion> regions;
    // A missing parameter reads as an empty array. A region stored without srcW or srcH decodes
    // with 0 there and is dropped below.
    for (auto& region : MoveRegion::decodeList(parameter(action, "regions").value_or("[]")))
        if (region.srcW > 0 && region.srcH > 0) regions.push_back(std::move(region));
    return regions;
}

RegionMoveRects regionMoveRects(const MoveRegion& region, double pageWidth, double pageHeight) {
    const double width = pageWidth * region.srcW;
    const double height = pageHeight * region.srcH;
    // On a 600 × 800 page, srcX 0.1, srcW 0.5 and srcH 0.25 give x 60, width 300 and height 200.
    // Nothing is clamped to the page.
    return {{pageWidth * region.srcX, pageHeight * region.srcY, width, height},
            {pageWidth * region.dstX, pageHeight * region.dstY, width, height}};
}

} // namespace brevanto::model
