// The diagram's drag maths and hit areas, the editor's nudges and texts, the
// strip's cell scale: the values the callbacks receive, clamped and snapped.
#include <gtest/gtest.h>

#include <vector>

#include "BrevantoPrintUtility/pagelayout/PageDiagramGeometry.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutEditing.h"

namespace brevanto::utility {
namespace {

using Handle = PageDiagramGeometry::Handle;
using GapRole = PageDiagramGeometry::GapRole;

// Keeps the values the diagram reports, in call order, so a test can compare a whole drag with a
// list. The callbacks hold a pointer to this object, so it must stay in place and outlive the
// diagram that uses them.
struct Recorder {
    std::vector<std::pair<double, double>> moves;
    std::vector<CropInsets> crops;
    std::vector<double> gapsH, gapsV;
    int touches = 0;

    // With gaps false, onGapH and onGapV stay empty. GapRoles relies on this to show that a label
    // has no gap role when nobody listens for gaps.
    PageDiagramGeometry::Callbacks all(bool gaps = true) {
        PageDiagramGeometry::Callbacks c;
        c.onMove = [this](double x, double y) { moves.push_back({x, y}); };
        c.onCrop = [this](CropInsets i) { crops.push_back(i); };
        if (gaps) {
            c.onGapH = [this](double g) { gapsH.push_back(g); };
            c.onGapV = [this](double g) { gapsV.push_back(g); };
        }
        c.onTouch = [this] { ++touches; };
        return c;
    }
};

// An Input with the named fields changed from the defaults.
#define INPUT(...)                                                                                                     \
    [&] {                                                                                                              \
        PageDiagramGeometry::Input in;                                                                                 \
        __VA_ARGS__;                                                                                                   \
        return in;                                                                                                     \
    }()

// Takes the recorder by reference because the callbacks write into it after this function has
// returned.
PageDiagramGeometry diagram(Recorder& rec, PageDiagramGeometry::Input in, bool gaps = true) {
    PageDiagramGeometry d;
    d.input = in;
    d.callbacks = rec.all(gaps);
    return d;
}

TEST(PageDiagram, ClickWithoutMovementSnapsTheMargins) {
    Recorder rec;
    // Values snap to half millimetres: 3.14 goes down to 3.0 and 2.8 goes up to 3.0. A drag of
    // zero length still reports a move, which is how a plain click tidies the margins.
    auto d = diagram(rec, INPUT(in.marginLeft = 3.14; in.marginTop = 2.8));
    d.dragLabelChanged(0, 0, 0);
    EXPECT_EQ(rec.touches, 1);
    ASSERT_EQ(rec.moves.size(), 1u);
    EXPECT_EQ(rec.moves[0], (std::pair{3.0, 3.0}));
}

TEST(PageDiagram, GridDragsStartFromTheFirstChangeAndStayOnThePage) {
    Recorder rec;
    // The grid covers 2 × 50 + 5 = 105 mm across, so the left margin can grow to 210 − 105 = 105.
    // Down the page it covers 60 mm.
    auto d = diagram(rec, INPUT(in.pageW = 210; in.pageH = 297; in.labelW = 50; in.labelH = 30; in.across = 2; in.down = 2; in.marginLeft = 10; in.marginTop = 10; in.gapH = 5));
    // From the margins (10, 10) this gives 30.26, snapped to 30.5, and 15.
    d.dragLabelChanged(3, 20.26, 5); // label 3 (row 1, column 1) has no gap role
    d.input.marginLeft = 30.5;       // the model moved; later changes still count from the start
    d.dragLabelChanged(3, 500, -50);
    // Ending the drag drops the remembered start, so the next change begins at the margin of 105
    // set below. With the old start of 10, the last move would report 11 instead of 105.
    d.dragLabelEnded();
    d.input.marginLeft = 105;
    d.dragLabelChanged(3, 1, 0);
    ASSERT_EQ(rec.moves.size(), 3u);
    EXPECT_EQ(rec.moves[0], (std::pair{30.5, 15.0}));
    EXPECT_EQ(rec.moves[1], (std::pair{105.0, 0.0})); // 210 − (2 × 50 + 5)
    EXPECT_EQ(rec.moves[2], (std::pair{105.0, 10.0}));
}

TEST(PageDiagram, AGridWiderThanThePageMovesOnlyDown) {
    Recorder rec;
    // Two labels need 300 mm of a 210 mm page, so there is no valid range across and x is held at
    // 0 whatever the drag. Down the page 12.3 snaps to 12.5.
    auto d = diagram(rec, INPUT(in.pageW = 210; in.pageH = 297; in.labelW = 150; in.labelH = 30; in.across = 2; in.down = 1));
    d.dragLabelChanged(0, 40, 12.3);
    EXPECT_EQ(rec.moves.at(0), (std::pair{0.0, 12.5}));
}

TEST(PageDiagram, GapRoles) {
    Recorder rec;
    auto single = diagram(rec, {});
    EXPECT_EQ(single.gapRole(0), GapRole::none);
    // A label has a gap role when it is the direct neighbour of label 0: the one to its right
    // drags the column gap, the one below drags the row gap. Indices run row by row, so in the 3 ×
    // 2 grid below label 3 starts the second row, while label 4 touches neither side of label 0
    // and moves the whole grid.
    auto column = diagram(rec, INPUT(in.across = 1; in.down = 3));
    EXPECT_EQ(column.gapRole(1), GapRole::row);
    EXPECT_EQ(column.gapRole(2), GapRole::none);
    auto grid = diagram(rec, INPUT(in.across = 3; in.down = 2));
    EXPECT_EQ(grid.gapRole(1), GapRole::column);
    EXPECT_EQ(grid.gapRole(3), GapRole::row);
    EXPECT_EQ(grid.gapRole(4), GapRole::none);
    auto noGaps = diagram(rec, INPUT(in.across = 3; in.down = 2), false);
    EXPECT_EQ(noGaps.gapRole(1), GapRole::none);
}

TEST(PageDiagram, GapDragsAreClampedToTheRoomLeft) {
    Recorder rec;
    // Three 60 mm labels from 10 mm: (210 − 10 − 180) / 2 = 10 mm at most.
    auto d = diagram(rec, INPUT(in.pageW = 210; in.pageH = 297; in.labelW = 60; in.labelH = 40; in.across = 3; in.down = 2; in.marginLeft = 10; in.gapH = 2; in.gapV = 4));
    // 2 + 3.3 = 5.3 snaps to 5.5. The vertical 99 is ignored because label 1 drags the column gap.
    d.dragLabelChanged(1, 3.3, 99);
    // Counted from the gap of 2 at the start of the drag: 32 is cut to 10 here, and −3 in the next
    // call is raised to 0.
    d.dragLabelChanged(1, 30, 0);
    d.dragLabelChanged(1, -5, 0);
    d.dragLabelEnded();
    // 4 + 7.2 = 11.2 snaps to 11, far below the limit. The horizontal 99 has no effect on a row
    // gap.
    d.dragLabelChanged(3, 99, 7.2); // row gap: (297 − 0 − 80) / 1
    EXPECT_EQ(rec.gapsH, (std::vector<double>{5.5, 10, 0}));
    EXPECT_EQ(rec.gapsV, (std::vector<double>{11}));
    EXPECT_TRUE(rec.moves.empty());
    // One touch for each of the four changes; ending a drag adds none.
    EXPECT_EQ(rec.touches, 4);
    // A row that already reaches the right edge has no room: the gap is 0.
    Recorder full;
    auto edge = diagram(full, INPUT(in.pageW = 210; in.labelW = 105; in.across = 2; in.down = 1));
    edge.dragLabelChanged(1, 20, 0);
    EXPECT_EQ(full.gapsH, (std::vector<double>{0}));
}

TEST(PageDiagram, CropDragsKeepAMillimetreOfTheLabel) {
    Recorder rec;
    auto d = diagram(rec, INPUT(in.labelW = 40; in.labelH = 60));
    // The label is 40 mm wide, so the left inset stops at 39.
    d.dragCropChanged(Handle::left, 100, 0);
    d.dragCropEnded();
    // The left inset is not dragged here, yet it comes back snapped from 1.2 to 1. The dragged
    // sides become 3.3 → 3.5 and 4.1 → 4.
    d.input.crop = {1.2, 0, 0, 0};
    d.dragCropChanged(Handle::bottomRight, -3.3, -4.1);
    // Pulling outwards by 2 from the starting insets of 0 gives −2, raised to 0. Counted from the
    // last change, the right inset would be 3.5 − 2 = 1.5.
    d.dragCropChanged(Handle::bottomRight, 2, 2); // counted from the start, not the last change
    d.dragCropEnded();
    d.input.crop = {0, 0, 0, 0};
    d.dragCropChanged(Handle::topLeft, 2, 3);
    // The top handle ignores the horizontal 5, and −9 is raised to 0.
    d.dragCropChanged(Handle::top, 5, -9);
    ASSERT_EQ(rec.crops.size(), 5u);
    EXPECT_EQ(rec.crops[0], (CropInsets{39, 0, 0, 0}));
    EXPECT_EQ(rec.crops[1], (CropInsets{1, 0, 3.5, 4}));
    EXPECT_EQ(rec.crops[2], (CropInsets{1, 0, 0, 0}));
    EXPECT_EQ(rec.crops[3], (CropInsets{2, 3, 0, 0}));
    EXPECT_EQ(rec.crops[4], (CropInsets{0, 0, 0, 0}));
    // A crop drag neither touches nor moves.
    EXPECT_EQ(rec.touches, 0);
    EXPECT_TRUE(rec.moves.empty());
}

TEST(PageDiagram, HitTestsHandlesFirstThenTheTopmostLabel) {
    Recorder rec;
    // A 200 × 300 page in a 200 × 300 area gives scale 1, so points and millimetres are the same
    // numbers below. Label 0 covers x 0 to 100 and label 1 covers 100 to 200.
    auto d = diagram(rec, INPUT(in.pageW = 200; in.pageH = 300; in.labelW = 100; in.labelH = 100; in.across = 2; in.down = 1; in.marginLeft = 0; in.marginTop = 0));
    const double s = 1;
    const DiagramRect page = d.pageRect(200, 300);
    EXPECT_EQ(page, (DiagramRect{0, 0, 200, 300}));
    auto hit = d.hitTest(2, 50, page, s); // the left edge handle of label 0
    EXPECT_EQ(hit.kind, PageDiagramGeometry::Hit::Kind::handle);
    EXPECT_EQ(hit.handle, Handle::left);
    hit = d.hitTest(98, 2, page, s); // the top-right corner wins over the edges
    EXPECT_EQ(hit.handle, Handle::topRight);
    // This point lies on label 1, but handles are tested before labels, so label 0's right handle
    // takes it.
    hit = d.hitTest(103, 50, page, s); // within the right handle's 4-point margin
    EXPECT_EQ(hit.kind, PageDiagramGeometry::Hit::Kind::handle);
    EXPECT_EQ(hit.handle, Handle::right);
    hit = d.hitTest(150, 50, page, s);
    EXPECT_EQ(hit.kind, PageDiagramGeometry::Hit::Kind::label);
    EXPECT_EQ(hit.label, 1);
    EXPECT_EQ(d.hitTest(150, 200, page, s).kind, PageDiagramGeometry::Hit::Kind::none);
    EXPECT_EQ(d.hitTest(250, 50, page, s).kind, PageDiagramGeometry::Hit::Kind::none);
    // Handles follow the crop; without onCrop or any drag there are none.
    d.input.crop = {10, 0, 0, 0};
    // At scale 2 the cropped left edge is at 10 × 2 = 20, and the 30-point handle is centred on
    // half the label's height: 85 + 15 = 100.
    EXPECT_EQ(d.handleRect(Handle::left, 2), (DiagramRect{20, 85, 8, 30}));
    // Clearing the callbacks removes onMove too, so the point over label 0 hits nothing at all,
    // not even the label.
    d.callbacks = {};
    EXPECT_FALSE(d.showsCropHandles());
    EXPECT_EQ(d.hitTest(2, 50, page, s).kind, PageDiagramGeometry::Hit::Kind::none);
}

TEST(PageDiagram, TintAndScale) {
    Recorder rec;
    auto d = diagram(rec, INPUT(in.pageW = 210; in.pageH = 297; in.labelW = 100; in.labelH = 150; in.across = 2; in.down = 1; in.marginLeft = 10.005));
    EXPECT_TRUE(d.labelFits(1)); // ends 0.005 past the edge
    // Now the second label ends at 210.02, beyond the tolerance, while label 0 ends at 110.02 and
    // still fits.
    d.input.marginLeft = 10.02;
    EXPECT_FALSE(d.labelFits(1));
    EXPECT_TRUE(d.labelFits(0));
    // The smaller ratio wins, so the whole page is visible: 420 / 210 = 2 against 400 / 297 ≈
    // 1.35.
    EXPECT_DOUBLE_EQ(PageDiagramGeometry::drawingScale(420, 400, 210, 297), 400 / 297.0);
    // Page sides below 1 mm count as 1 mm, which keeps the scale bounded for tiny pages.
    EXPECT_DOUBLE_EQ(PageDiagramGeometry::drawingScale(420, 400, 0.5, 0.2), 400);
}

TEST(PageLayoutEditor, ArrowKeysNudge) {
    PageLayoutModel m;
    m.layout = PageLayoutModel::Layout::single;
    m.marginLeft = 0.3, m.marginTop = 10;
    EXPECT_EQ(nudgeTarget(m, 100, 150, NudgeKey::left, false), (std::pair{0.0, 10.0}));
    // The flag makes the step 5 mm. The margin that is not nudged keeps its 0.3 unsnapped.
    EXPECT_EQ(nudgeTarget(m, 100, 150, NudgeKey::down, true), (std::pair{0.3, 15.0}));
    m.marginLeft = 108;
    // 113 is cut to 210 − 100 = 110, where the label meets the right edge.
    EXPECT_EQ(nudgeTarget(m, 100, 150, NudgeKey::right, true), (std::pair{110.0, 10.0}));
    m.layout = PageLayoutModel::Layout::several;
    m.across = 3, m.marginLeft = 5;
    EXPECT_EQ(nudgeTarget(m, 100, 150, NudgeKey::right, false), (std::pair{0.0, 10.0})); // wider than the page
    m.across = 1, m.down = 2, m.gapV = 10, m.marginTop = 30;
    EXPECT_EQ(nudgeTarget(m, 100, 130, NudgeKey::up, true), (std::pair{5.0, 25.0}));
    // The two rows need 2 × 130 + 10 = 270 mm, so 35 is cut to 297 − 270 = 27.
    EXPECT_EQ(nudgeTarget(m, 100, 130, NudgeKey::down, true), (std::pair{5.0, 27.0}));
}

TEST(PageLayoutEditor, Texts) {
    PageLayoutModel m;
    EXPECT_EQ(m.layoutSummary(), "1 label per A4 page, in columns \u00d7 rows: 1 \u00d7 1.");
    m.across = 2, m.down = 3;
    EXPECT_EQ(m.layoutSummary(), "6 labels per A4 page, in columns \u00d7 rows: 2 \u00d7 3.");
    // Sizes are shown with at most one decimal and no trailing zero: 100.04 becomes 100, 150.06
    // becomes 150.1. Once the preset is A4 again, the stored custom size plays no part.
    m.preset = PageLayoutModel::Preset::custom, m.customW = 100.04, m.customH = 150.06;
    EXPECT_EQ(pdfPageLine(m), "100 \u00d7 150.1 mm");
    m.preset = PageLayoutModel::Preset::a4;
    EXPECT_EQ(pdfPageLine(m), "A4 \u00b7 210 \u00d7 297 mm");
    EXPECT_EQ(labelCountText(1), "1 label");
    EXPECT_EQ(labelCountText(144), "144 labels");
    // The margin of 48 comes off after zooming: 400 × 2.5 − 48 = 952. A tiny area gives 40 instead
    // of a negative side.
    EXPECT_EQ(diagramFrameSide(400, 1), 352);
    EXPECT_EQ(diagramFrameSide(400, 2.5), 952);
    EXPECT_EQ(diagramFrameSide(10, 1), 40);
}

TEST(ExtractionPreviewStrip, CellScale) {
    // The longer side is drawn 260 units long, then multiplied by the zoom.
    EXPECT_DOUBLE_EQ(strip::cellScale(100, 150, 1), 260 / 150.0);
    EXPECT_NEAR(100 * strip::cellScale(100, 150, 1), 173.33, 0.01);
    EXPECT_DOUBLE_EQ(strip::cellScale(100, 150, 2), 2 * 260 / 150.0);
    EXPECT_DOUBLE_EQ(strip::cellScale(0.5, 0.5, 1), 260);
    PageLayoutModel m;
    m.across = 12, m.down = 12;
    EXPECT_EQ(strip::regions(m, 10, 10).size(), 144u);
    // Regions are in hundredths of a millimetre, so 10 mm is 1000.
    EXPECT_EQ(strip::regions(m, 10, 10)[0].labelWidth, 1000);
}

} // namespace
} // namespace brevanto::utility
