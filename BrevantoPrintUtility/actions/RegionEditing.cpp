/*
 * Turns drags in displayed page units into a region's source and destination as fractions of the
 * page, and picks names and backdrops for the region list. Each drag is computed from its starting
 * point, so repeating it for every mouse move adds up no rounding error.
 */
#include "BrevantoPrintUtility/actions/RegionEditing.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace brevanto::utility {

namespace {

// Below 0, or not a number, is 0; above 1 is 1.
double unit(double value) {
    // Negated because `value > 0` is also false for not-a-number, such as 0 / 0 on an empty page.
    if (!(value > 0)) return 0;
    return std::min(value, 1.0);
}

} // namespace

// The drag may run in any direction: on a 200 by 400 page, from (150, 100) to (50, 300) gives the
// corner (0.25, 0.25) and the size 0.5 by 0.5.
void dragRegionSource(model::MoveRegion& region, QPointF start, QPointF current, QSizeF page, bool first) {
    const double x0 = unit(std::min(start.x(), current.x()) / page.width());
    const double y0 = unit(std::min(start.y(), current.y()) / page.height());
    const double x1 = unit(std::max(start.x(), current.x()) / page.width());
    const double y1 = unit(std::max(start.y(), current.y()) / page.height());
    region.srcX = x0;
    region.srcY = y0;
    region.srcW = x1 - x0;
    region.srcH = y1 - y0;
    // A first drag puts the destination on the source; drawing the source again later leaves the
    // destination alone.
    if (first) {
        region.dstX = x0;
        region.dstY = y0;
    }
}

void dragRegionDestination(model::MoveRegion& region, QPointF startCorner, QPointF translation, QSizeF page) {
    // `startCorner` is a fraction, `translation` is in displayed units. With a width of 0.3, 0.6 +
    // 50 / 200 = 0.85 is held at 0.7, so the region stays on the page.
    region.dstX = std::min(1 - region.srcW, std::max(0.0, startCorner.x() + translation.x() / page.width()));
    region.dstY = std::min(1 - region.srcH, std::max(0.0, startCorner.y() + translation.y() / page.height()));
}

model::MoveRegion newRegion(const std::vector<model::MoveRegion>& regions) {
    model::MoveRegion region;
    region.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    auto taken = [&](const std::string& name) {
        return std::ranges::any_of(regions, [&](const model::MoveRegion& r) { return r.name == name; });
    };
    // Starting after the count usually hits a free name at once. With "Region 1" and "Region 3"
    // present, 3 is taken and 4 is used.
    std::size_t n = regions.size() + 1;
    do region.name = "Region " + std::to_string(n++);
    while (taken(region.name));
    return region;
}

std::vector<model::MoveRegion> backdropRegions(const std::vector<model::MoveRegion>& regions,
                                               std::optional<std::size_t> selected) {
    // The regions before the selected one, or all of them when none is selected; an index past the
    // end is capped.
    const std::size_t k = std::min(selected.value_or(regions.size()), regions.size());
    std::vector<model::MoveRegion> out;
    for (std::size_t i = 0; i < k; ++i)
        if (regions[i].srcW > 0 && regions[i].srcH > 0) out.push_back(regions[i]);
    return out;
}

} // namespace brevanto::utility
