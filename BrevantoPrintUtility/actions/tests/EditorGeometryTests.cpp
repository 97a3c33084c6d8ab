// The rules of the watermark and region editors' canvases: drags, fields,
// zoom, the default placement on a new page and the backdrop's regions.
#include <gtest/gtest.h>

#include <QSet>
#include <cmath>

#include "BrevantoPrintUtility/actions/PageCanvasGeometry.h"
#include "BrevantoPrintUtility/actions/RegionEditing.h"
#include "BrevantoPrintUtility/actions/WatermarkEditing.h"

using namespace brevanto;
using namespace brevanto::utility;

namespace {

void expectRect(const QRectF& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x(), x, 1e-9);
    EXPECT_NEAR(r.y(), y, 1e-9);
    EXPECT_NEAR(r.width(), w, 1e-9);
    EXPECT_NEAR(r.height(), h, 1e-9);
}

} // namespace

TEST(CanvasGeometry, ZoomStepsAreClampedAndOnlyFactorsAbove1EnlargeTheCanvas) {
    double z = 1;
    for (double expected : {0.75, 0.5, 0.25, 0.25}) EXPECT_DOUBLE_EQ(z = zoomedOut(z), expected);
    z = 1;
    for (int i = 0; i < 20; ++i) z = zoomedIn(z);
    EXPECT_DOUBLE_EQ(z, 6);
    EXPECT_DOUBLE_EQ(zoomedIn(z), 6);
    EXPECT_DOUBLE_EQ(zoomedIn(5.75), 6);

    const auto fitted = PageCanvasGeometry::make({640, 480}, 0.25, 612, 792);
    EXPECT_EQ(fitted.canvas, QSizeF(640, 480));
    EXPECT_DOUBLE_EQ(fitted.scale, 440.0 / 792);
    EXPECT_NEAR(fitted.origin.y(), 20, 1e-9);
    const auto doubled = PageCanvasGeometry::make({640, 480}, 2, 612, 792);
    EXPECT_EQ(doubled.canvas, QSizeF(1280, 960));
    EXPECT_DOUBLE_EQ(doubled.scale, 920.0 / 792);
    EXPECT_DOUBLE_EQ(PageCanvasGeometry::make({640, 480}, 1, 0, 0).scale, 1);
}

TEST(WatermarkEditing, DragsMoveFreelyAndResizeToAtLeast10Points) {
    const QRectF start(20, 20, 144, 72);
    expectRect(movedWatermark(start, {-100, 50}, 0.5), -180, 120, 144, 72);
    // Past the top-left corner with the lock off: 10 × 10.
    expectRect(resizedWatermark(start, {-1000, -1000}, 1, false, 2), 20, 20, 10, 10);
    // Locked: the height follows the width, even under 10.
    expectRect(resizedWatermark(start, {-1000, 0}, 1, true, 2), 20, 20, 10, 5);
    expectRect(resizedWatermark(start, {56, 0}, 2, true, 2), 20, 20, 172, 86);
}

TEST(WatermarkEditing, FieldsRotationAndOpacityFollowTheirRules) {
    // 25.4 mm with the lock on and a 2:1 picture: 72 × 36 points.
    const QRectF r = withWidthMillimetres({20, 20, 144, 72}, 25.4, true, 2);
    expectRect(r, 20, 20, 72, 36);
    EXPECT_NEAR(millimetresFromPoints(r.height()), 12.7, 1e-9);
    for (double mm : {0.0, -3.0}) EXPECT_NEAR(withWidthMillimetres(r, mm, false, 2).width(), 72 / 25.4, 1e-9);
    EXPECT_NEAR(pointsFromMillimetres(-5), -5 * 72 / 25.4, 1e-12);

    const std::pair<double, double> opacities[] = {{150, 1.0}, {2, 0.05}, {35, 0.35}, {-10, 0.05}};
    for (auto [percent, opacity] : opacities) EXPECT_DOUBLE_EQ(opacityFromPercent(percent), opacity) << percent;

    qint64 rotation = 0;
    for (qint64 expected : {90, 180, 270, 0}) EXPECT_EQ(rotation = quarterTurned(rotation), expected);
    EXPECT_EQ(quarterTurned(-90), 0);
}

TEST(WatermarkEditing, ANewPageGetsACentredPlacementOnlyForARectangleUnder1Point) {
    // The default rectangle stays, also outside the page.
    expectRect(placementOnPage({20, 20, 144, 72}, 612, 792, 2), 20, 20, 144, 72);
    expectRect(placementOnPage({700, 900, 1, 1}, 612, 792, 2), 700, 900, 1, 1);
    // A height of 0 on a letter page with a 2:1 picture.
    const QRectF placed = placementOnPage({20, 20, 144, 0}, 612, 792, 2);
    expectRect(placed, 214.2, 350.1, 183.6, 91.8);
    EXPECT_DOUBLE_EQ(pictureAspect(QImage()), 1);
    EXPECT_DOUBLE_EQ(pictureAspect(QImage(40, 20, QImage::Format_RGB32)), 2);
}

TEST(RegionEditing, SourceDragsOnA400By300PageAndTheirDestinations) {
    const QSizeF page(400, 300);
    struct Case {
        QPointF from, to;
        double x, y, w, h, dx, dy;
    };
    const Case cases[] = {
        {{100, 50}, {300, 200}, 0.25, 1.0 / 6, 0.5, 0.5, 0.25, 1.0 / 6},
        // Reversed: the destination stays at the corner of the first change.
        {{300, 200}, {100, 50}, 0.25, 1.0 / 6, 0.5, 0.5, 0.75 - 0.0025, 0.66},
        // Past the page's edges: stops there.
        {{350, 250}, {500, 400}, 0.875, 5.0 / 6, 0.125, 1.0 / 6, 0.875, 5.0 / 6},
        // Purely horizontal: no height.
        {{10, 100}, {200, 100}, 0.025, 1.0 / 3, 0.475, 0, 0.025, 1.0 / 3},
    };
    for (const Case& c : cases) {
        model::MoveRegion r;
        // The first change one point along, then the rest of the drag.
        const QPointF step = c.from + (c.to - c.from) / std::hypot(c.to.x() - c.from.x(), c.to.y() - c.from.y());
        dragRegionSource(r, c.from, step, page, true);
        dragRegionSource(r, c.from, c.to, page, false);
        EXPECT_NEAR(r.srcX, c.x, 1e-9);
        EXPECT_NEAR(r.srcY, c.y, 1e-9);
        EXPECT_NEAR(r.srcW, c.w, 1e-9);
        EXPECT_NEAR(r.srcH, c.h, 1e-9);
        EXPECT_NEAR(r.dstX, c.dx, 0.01);
        EXPECT_NEAR(r.dstY, c.dy, 0.01);
    }
    // The destination stays inside the page while dragged.
    model::MoveRegion r;
    r.srcW = 0.5;
    r.srcH = 0.5;
    dragRegionDestination(r, {0.75, 0.66}, {0, 0}, page);
    EXPECT_DOUBLE_EQ(r.dstX, 0.5);
    EXPECT_DOUBLE_EQ(r.dstY, 0.5);
    dragRegionDestination(r, {0.1, 0.1}, {1000, -1000}, page);
    EXPECT_DOUBLE_EQ(r.dstX, 0.5);
    EXPECT_DOUBLE_EQ(r.dstY, 0);
}

TEST(RegionEditing, NewRegionsAreNamedByTheCountAndTheBackdropTakesThoseBeforeTheSelection) {
    const model::MoveRegion first = newRegion({});
    const model::MoveRegion second = newRegion({first});
    EXPECT_EQ(first.name, "Region 1");
    EXPECT_EQ(second.name, "Region 2");
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(QString::fromStdString(first.id), QString::fromStdString(first.id).toUpper());
    EXPECT_EQ(first.srcW + first.srcH + first.srcX + first.srcY + first.dstX + first.dstY, 0);

    std::vector<model::MoveRegion> regions;
    for (int i = 0; i < 3; ++i) {
        auto r = newRegion(regions);
        r.srcW = r.srcH = 0.1;
        regions.push_back(r);
    }
    regions.push_back(newRegion(regions)); // not drawn yet
    auto names = [](const std::vector<model::MoveRegion>& list) {
        std::string out;
        for (const auto& r : list) out += r.name.back();
        return out;
    };
    EXPECT_EQ(names(backdropRegions(regions, 1)), "1");
    EXPECT_EQ(names(backdropRegions(regions, std::nullopt)), "123");
    EXPECT_EQ(names(backdropRegions(regions, 99)), "123");
    EXPECT_EQ(names(backdropRegions(regions, 0)), "");
}

// The name counts the list, except where a region already has it: a user
// who removes one region and adds another never sees two rows alike.
TEST(RegionEditing, NewRegionNamesNeverRepeatOneInTheList) {
    struct Case {
        std::vector<std::string> before;
        std::string added;
    };
    for (const Case& c : std::vector<Case>{
             {{}, "Region 1"},
             {{"Region 1", "Region 2"}, "Region 3"},
             {{"Region 2"}, "Region 3"},                         // Region 1 removed
             {{"Region 1", "Region 3"}, "Region 4"},             // Region 2 removed
             {{"Region 3"}, "Region 2"},                         // free: the count holds
             {{"Region 2", "Region 3", "Region 4"}, "Region 5"}, // a run of taken names
             {{"Region", "Region"}, "Region 3"},                 // decoded ones keep the default name
         }) {
        std::vector<model::MoveRegion> regions;
        for (const std::string& name : c.before) {
            model::MoveRegion r;
            r.name = name;
            regions.push_back(r);
        }
        EXPECT_EQ(newRegion(regions).name, c.added) << testing::PrintToString(c.before);
    }
}
