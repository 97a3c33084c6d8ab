// The page layout model: page sizes, fitting and turning, taking over an
// analysis, the extraction groups it makes and reads back, the regularity
// test, its texts, and values far out of range that must not stop anything.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "BrevantoPrintUtility/pagelayout/PageLayoutModel.h"

namespace brevanto::utility {
namespace {

using Preset = PageLayoutModel::Preset;
using Layout = PageLayoutModel::Layout;

// A size matches a preset when both sides are close to it, in either orientation. 209 × 297.9 is
// within a millimetre of A4 on both sides and matches; 212 × 297 is 2 mm off and becomes a custom
// page.
TEST(PageLayoutModel, MatchesPageSizesToPresets) {
    struct Case {
        double w, h;
        Preset preset;
        bool landscape;
        // The custom size expected afterwards. It is written when no preset matches, rounded to
        // tenths; otherwise the model's initial 210 × 297 must survive.
        double customW, customH;
    };
    for (const Case& c : std::vector<Case>{
             {209, 297.9, Preset::a4, false, 210, 297},
             {297, 210, Preset::a4, true, 210, 297},
             {212, 297, Preset::custom, false, 212, 297},
             {100.04, 150.06, Preset::custom, false, 100, 150.1},
             {215.9, 279.4, Preset::letter, false, 210, 297},
             {279, 216, Preset::letter, true, 210, 297},
             {148, 210, Preset::a5, false, 210, 297},
             {148, 105, Preset::a6, true, 210, 297},
         }) {
        PageLayoutModel m;
        // Starts as landscape so that the upright rows prove the flag is cleared, not merely left
        // alone.
        m.landscape = true;
        m.matchPageSize(c.w, c.h);
        EXPECT_EQ(m.preset, c.preset) << c.w << "x" << c.h;
        EXPECT_EQ(m.landscape, c.landscape) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(m.customW, c.customW);
        EXPECT_DOUBLE_EQ(m.customH, c.customH);
    }
}

TEST(PageLayoutModel, PageSizesAndTheirTexts) {
    PageLayoutModel m;
    EXPECT_EQ(m.pageSizeText(), "A4");
    EXPECT_EQ(m.summary(), "1 label per A4 page, in columns \u00d7 rows: 1 \u00d7 1. Installs as a paper size.");
    m.preset = Preset::letter;
    m.landscape = true;
    // Landscape swaps the sides: upright US Letter is 215.9 × 279.4.
    EXPECT_DOUBLE_EQ(m.pageWidth(), 279.4);
    EXPECT_DOUBLE_EQ(m.pageHeight(), 215.9);
    EXPECT_EQ(m.pageSizeText(), "US Letter");
    m.preset = Preset::custom;
    m.customW = 100;
    m.customH = 150;
    // The model is still landscape, so a custom page's text shows the swapped sides, whereas a
    // preset's name says nothing about orientation.
    EXPECT_EQ(m.pageSizeText(), "150 \u00d7 100 mm");
    m.preset = Preset::a4;
    m.landscape = false;
    m.across = 2, m.down = 3, m.rotation = 90, m.scale = 50;
    // The sentences on turning and scaling appear because the values differ from 0 and 100; the
    // first summary above has neither.
    EXPECT_EQ(m.summary(), "6 labels per A4 page, in columns \u00d7 rows: 2 \u00d7 3. Labels turned by 90\u00b0. "
                           "Labels scaled to 50%. Installs as a paper size.");
    m.preset = Preset::custom;
    // across and down still hold 2 and 3, but a single layout ignores them and counts one label.
    m.layout = Layout::single;
    m.rotation = 0, m.scale = 100, m.installAsSize = false;
    EXPECT_EQ(m.summary(), "1 label per 100 \u00d7 150 mm page. Installs as a separate printer.");
    EXPECT_EQ(PageLayoutModel::presetFromRawValue("US Letter"), Preset::letter);
    // The stored text must match exactly; an unknown one gives no preset rather than a default.
    EXPECT_EQ(PageLayoutModel::presetFromRawValue("Letter"), std::nullopt);
}

TEST(PageLayoutModel, FitGridFillsThePage) {
    PageLayoutModel m;
    m.marginLeft = 7, m.marginTop = 3, m.gapH = 2, m.gapV = 1;
    // Fitting clears margins and gaps and then uses the full page: 210 / 99 gives 2 columns, 297 /
    // 38 gives 7 rows.
    m.fitGrid(99, 38);
    EXPECT_EQ(m.across, 2);
    EXPECT_EQ(m.down, 7);
    EXPECT_EQ(m.marginLeft, 0);
    EXPECT_EQ(m.gapV, 0);
    // 210 / 5 would be 42 columns; both counts stop at 12.
    m.fitGrid(5, 5);
    EXPECT_EQ(m.across, 12);
    EXPECT_EQ(m.down, 12);
    // Turned and at 50 %, 100 × 150 covers 300 × 200: one across, one down.
    m.rotation = 90, m.scale = 50;
    // The footprint is the area on the page that ends up as one label. The turn swaps the sides to
    // 150 × 100, and dividing by 0.5 doubles them, so a smaller scale covers more of the page.
    EXPECT_DOUBLE_EQ(m.labelFootprint(100, 150).width, 300);
    EXPECT_DOUBLE_EQ(m.labelFootprint(100, 150).height, 200);
    m.fitGrid(100, 150);
    // 210 / 300 rounds down to 0, but a grid keeps at least one column.
    EXPECT_EQ(m.across, 1);
    EXPECT_EQ(m.down, 1);
    m.scale = 1; // below 2 % counts as 1 %: a 1 mm label covers 100 mm
    m.fitGrid(1, 1);
    EXPECT_EQ(m.across, 2);
}

TEST(PageLayoutModel, NeededSizeAndFit) {
    PageLayoutModel m;
    m.across = 2, m.down = 2, m.marginLeft = 5, m.marginTop = 5, m.gapH = 3, m.gapV = 2;
    // Margin, then the labels, then one gap fewer than there are labels. The far margin is not
    // counted.
    EXPECT_DOUBLE_EQ(m.neededWidth(100, 140), 5 + 200 + 3);
    EXPECT_DOUBLE_EQ(m.neededHeight(100, 140), 5 + 280 + 2);
    EXPECT_TRUE(m.labelsFit(100, 140));
    // 2.005 + 2 × 102.5 + 3 = 210.005 against a page of 210.
    m.marginLeft = 2.005; // 210.005: fits within 0.01 mm
    EXPECT_TRUE(m.labelsFit(102.5, 140));
    m.marginLeft = 2.02;
    EXPECT_FALSE(m.labelsFit(102.5, 140));
    m.layout = Layout::single;
    // A single layout counts one label and no gap, although across is still 2: 2.02 + 100.
    EXPECT_DOUBLE_EQ(m.neededWidth(100, 140), 102.02);
}

TEST(PageLayoutModel, RotationAndScaleAreNormalisedAndKeepASingleLabelsCentre) {
    PageLayoutModel m;
    // Angles are brought into 0 to 359 by whole turns: −90 + 360 = 270, and 450 − 360 = 90.
    m.setRotation(-90, 100, 150);
    EXPECT_EQ(m.rotation, 270);
    m.setRotation(450, 100, 150);
    EXPECT_EQ(m.rotation, 90);
    // Scale is held between 10 and 400 percent.
    m.setScale(5, 100, 150);
    EXPECT_EQ(m.scale, 10);
    m.setScale(1000, 100, 150);
    EXPECT_EQ(m.scale, 400);
    // A grid keeps its margins.
    m.marginLeft = 33;
    m.setRotation(0, 100, 150);
    EXPECT_EQ(m.marginLeft, 33);

    PageLayoutModel single;
    single.layout = Layout::single;
    single.marginLeft = 50, single.marginTop = 70;
    // The new margins are the old centre less half the new size: 100 − 75 = 25 and 145 − 50 = 95.
    single.setRotation(90, 100, 150); // centre (100, 145); 150 × 100 now
    EXPECT_EQ(single.marginLeft, 25);
    EXPECT_EQ(single.marginTop, 95);
    single.marginLeft = 0, single.marginTop = 0;
    single.setRotation(0, 100, 150); // centre (75, 50): (25, −25) clamps to 0
    EXPECT_EQ(single.marginLeft, 25);
    EXPECT_EQ(single.marginTop, 0);
    single.marginLeft = 100, single.marginTop = 140;
    // The centre is (150, 215), which would put the left margin at 75; the page leaves room for
    // 60.
    single.setRotation(90, 100, 150); // would stick out right: 210 − 150
    EXPECT_EQ(single.marginLeft, 60);
    // When the footprint is larger than the page, staying on the page wins over keeping the
    // centre, and the margin becomes 0.
    single.setScale(50, 100, 150); // 300 × 200 is wider than the page
    EXPECT_EQ(single.marginLeft, 0);
}

// Builds an analysis of a landscape A4 page whose found label sits at the first origin. origins
// must not be empty, since front() is read without a check.
PDFPageAnalysis analysisWith(std::vector<FoundOrigin> origins, bool rotated = false, int scale = 100) {
    PDFPageAnalysis a;
    a.pageWidth = 297;
    a.pageHeight = 210;
    FoundLabel l;
    l.x = origins.front().x, l.y = origins.front().y;
    // The origins are moved away last, after their first entry has been read for x and y.
    l.rotated = rotated, l.scale = scale, l.origins = std::move(origins);
    a.label = l;
    return a;
}

TEST(PageLayoutModel, AppliesAnAnalysis) {
    PageLayoutModel m;
    m.crop = {1, 1, 1, 1};
    // The steps are 100 and 100.5 mm, close enough to count as even, so this is one row of three.
    // A step of 100 less the 90 mm label leaves the gap of 10.
    ASSERT_TRUE(m.applyAnalysis(analysisWith({{10, 5}, {110, 5}, {210.5, 5}}), 90, 150));
    EXPECT_EQ(m.preset, Preset::a4);
    EXPECT_TRUE(m.landscape);
    EXPECT_EQ(m.across, 3);
    EXPECT_EQ(m.down, 1);
    EXPECT_EQ(m.gapH, 10);
    EXPECT_EQ(m.marginLeft, 10);
    // The crop set beforehand is dropped, as it belonged to the previous page.
    EXPECT_EQ(m.crop, CropInsets{});

    // Steps of 100 and 140: no grid, the first origin places the label.
    PageLayoutModel n;
    n.across = 4, n.gapH = 2;
    ASSERT_TRUE(n.applyAnalysis(analysisWith({{10, 5}, {110, 5}, {250, 5}}), 90, 150));
    // The call returned true because a label was found, even though no grid was; the column count
    // and gap set by hand therefore stay.
    EXPECT_EQ(n.across, 4);
    EXPECT_EQ(n.gapH, 2);
    EXPECT_EQ(n.marginLeft, 10);

    // Turned at 200 %: the label's page size is 75 × 45.
    PageLayoutModel t;
    ASSERT_TRUE(t.applyAnalysis(analysisWith({{20, 30}, {100, 30}}, true, 200), 90, 150));
    EXPECT_EQ(t.rotation, 90);
    EXPECT_EQ(t.scale, 200);
    EXPECT_EQ(t.across, 2);
    // The step is 100 − 20 = 80, less the footprint's 75.
    EXPECT_EQ(t.gapH, 5);

    // A single label keeps the found label's own place and ignores copies.
    PageLayoutModel s;
    s.layout = Layout::single;
    PDFPageAnalysis a = analysisWith({{20, 30}, {150, 30}});
    // Makes the found label differ from the first origin at 20, so that the margin shows which of
    // the two is used.
    a.label->x = 150;
    ASSERT_TRUE(s.applyAnalysis(a, 100, 150));
    EXPECT_EQ(s.marginLeft, 150);
    EXPECT_EQ(s.across, 1);

    // Nothing found: upright at the corner, the grid refitted.
    PageLayoutModel none;
    none.rotation = 90, none.marginLeft = 4;
    PDFPageAnalysis blank;
    blank.pageWidth = 100.04, blank.pageHeight = 150.06;
    // False means no label was found, but the page size is taken over all the same.
    EXPECT_FALSE(none.applyAnalysis(blank, 50, 30));
    EXPECT_EQ(none.preset, Preset::custom);
    EXPECT_EQ(none.rotation, 0);
    EXPECT_EQ(none.marginLeft, 0);
    EXPECT_EQ(none.across, 2);
    // The page height was rounded to 150.1, and 150.1 / 30 gives 5 rows.
    EXPECT_EQ(none.down, 5);
    EXPECT_TRUE(none.installAsSize);
}

TEST(PageLayoutModel, GridFromOrigins) {
    // Four origins in 2 columns but 3 distinct rows.
    EXPECT_FALSE(gridFromOrigins({{0, 0}, {100, 0}, {0, 50}, {100, 110}}, 90, 40));
    // 2.5 mm apart counts as one column.
    auto g = gridFromOrigins({{10, 10}, {12.5, 100}}, 90, 80);
    // Stops the test before the empty optional would be dereferenced.
    ASSERT_TRUE(g);
    EXPECT_EQ(g->across, 1);
    EXPECT_EQ(g->down, 2);
    // The step between the rows is 100 − 10 = 90, less the label height of 80.
    EXPECT_EQ(g->gapV, 10);
    // A step smaller than the label gives no gap, not a negative one.
    g = gridFromOrigins({{0, 0}, {80, 0}}, 90, 40);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->gapH, 0);
    // One origin has no step to measure, so it makes no grid.
    EXPECT_FALSE(gridFromOrigins({{0, 0}}, 90, 40));
    std::vector<FoundOrigin> thirteen;
    for (int i = 0; i < 13; ++i) thirteen.push_back({i * 10.0, 0});
    // Thirteen columns exceed the limit of 12, and the grid is refused instead of cut short.
    EXPECT_FALSE(gridFromOrigins(thirteen, 5, 5));
}

// Groups hold whole hundredths of a millimetre: 10160 is 101.6 mm, and an A4 page is 21000 ×
// 29700.
TEST(PageLayoutModel, MakesExtractionGroups) {
    const PageLayoutModel fresh;
    auto g = fresh.makeExtractionGroup(10160, 15240);
    // Without a name argument, the name is built from the page size and the grid.
    EXPECT_EQ(g.name, "A4 1\u00d71");
    EXPECT_EQ(g.pageWidth, 21000);
    EXPECT_EQ(g.pageHeight, 29700);
    EXPECT_EQ(g.installMode, "sizes");
    EXPECT_EQ(g.nameMode, "append");
    EXPECT_EQ(g.customName, "");
    EXPECT_EQ(g.gridAcross, 1);
    EXPECT_EQ(g.gridHGap, 0);
    ASSERT_EQ(g.regions.size(), 1u);
    const auto& r = g.regions[0];
    EXPECT_EQ(r.name, "R1C1");
    EXPECT_EQ(r.labelWidth, 10160);
    EXPECT_EQ(r.offsetX, 0);
    EXPECT_EQ(r.offsetY, 0);
    EXPECT_EQ(r.scale, 100);
    EXPECT_EQ(r.rotation, 0);
    // With no crop in the model the stored insets are all 0, rather than the distances from the
    // page's edges to the label.
    EXPECT_EQ(r.cropLeft + r.cropTop + r.cropRight + r.cropBottom, 0);
    EXPECT_FALSE(r.id.empty());
    // Two calls on the same model give different ids, so groups cannot be compared by id.
    EXPECT_NE(g.id, fresh.makeExtractionGroup(10160, 15240).id);

    PageLayoutModel grid;
    grid.across = 2, grid.down = 3, grid.installAsSize = false;
    g = grid.makeExtractionGroup(5000, 3000, "Shop");
    EXPECT_EQ(g.name, "Shop");
    EXPECT_EQ(g.installMode, "printer");
    std::vector<std::string> names;
    for (const auto& region : g.regions) names.push_back(region.name);
    // Regions are stored row by row with names counted from 1. isRegularGroup depends on this
    // order.
    EXPECT_EQ(names, (std::vector<std::string>{"R1C1", "R1C2", "R2C1", "R2C2", "R3C1", "R3C2"}));

    PageLayoutModel cropped;
    cropped.layout = Layout::single;
    cropped.marginLeft = 10, cropped.marginTop = 20, cropped.crop = {1, 1, 1, 1};
    g = cropped.makeExtractionGroup(5000, 3000);
    EXPECT_EQ(g.name, "A4 1\u00d71");
    // Stored crops run from the page's edge to the cropped label's edge, so they include the
    // margin: 10 + 1 = 11 mm on the left and 20 + 1 = 21 mm at the top. On the right, 210 − 60 mm
    // lie beyond the label, plus 1 mm of crop.
    EXPECT_EQ(g.regions[0].cropLeft, 1100);
    EXPECT_EQ(g.regions[0].cropTop, 2100);
    EXPECT_EQ(g.regions[0].cropRight, 21000 - 6000 + 100);
    EXPECT_EQ(g.regions[0].cropBottom, 29700 - 5000 + 100);
}

TEST(PageLayoutModel, OffsetsForEachTurn) {
    // A 50 × 30 label at (10, 20) mm, scale 50: s × position in label units.
    struct Case {
        int rotation;
        // At scale 50 the position (10, 20) mm becomes (500, 1000). Unturned, the offsets are
        // negative, pulling the label to the origin. A turn of 90 exchanges x and y; where an axis
        // is reversed, the offset turns positive and the label's width or height is added to bring
        // it back into view.
        std::int64_t offsetX, offsetY;
    };
    for (const Case& c : std::vector<Case>{
             {0, -500, -1000}, {90, 1000 + 5000, -500}, {180, 500 + 5000, 1000 + 3000}, {270, -1000, 500 + 3000}}) {
        PageLayoutModel m;
        m.layout = Layout::single;
        m.marginLeft = 10, m.marginTop = 20, m.scale = 50, m.rotation = c.rotation;
        const auto g = m.makeExtractionGroup(5000, 3000);
        EXPECT_EQ(g.regions[0].offsetX, c.offsetX) << c.rotation;
        EXPECT_EQ(g.regions[0].offsetY, c.offsetY) << c.rotation;
        EXPECT_EQ(g.regions[0].rotation, c.rotation);
        // Reading back has to undo the turn, the added label size and the scale, so the margins
        // return in page millimetres.
        const auto back = PageLayoutModel::fromExtractionGroup(g);
        EXPECT_EQ(back.rotation, c.rotation);
        EXPECT_DOUBLE_EQ(back.marginLeft, 10) << c.rotation;
        EXPECT_DOUBLE_EQ(back.marginTop, 20) << c.rotation;
    }
}

TEST(PageLayoutModel, ReadsStoredGroupsTolerantly) {
    model::ExtractionGroupConfig g;
    // Stored counts are pulled into 1 to 12. The install mode is compared with case, so "Printer"
    // is not "printer" and falls back to installing as a size.
    g.gridAcross = 0, g.gridDown = 20, g.installMode = "Printer";
    auto m = PageLayoutModel::fromExtractionGroup(g);
    EXPECT_EQ(m.across, 1);
    EXPECT_EQ(m.down, 12);
    EXPECT_EQ(m.layout, Layout::several);
    EXPECT_TRUE(m.installAsSize);
    // The group has no regions to read a scale from, so it stays at 100.
    EXPECT_EQ(m.scale, 100);
    g.gridAcross = 1, g.gridDown = 1, g.installMode = "printer";
    model::ExtractionRegionConfig r;
    // 100 degrees goes to the nearest quarter turn, 90, and a scale of 0 is raised to 10.
    r.rotation = 100, r.scale = 0;
    g.regions = {r};
    m = PageLayoutModel::fromExtractionGroup(g);
    EXPECT_EQ(m.layout, Layout::single);
    EXPECT_FALSE(m.installAsSize);
    EXPECT_EQ(m.rotation, 90);
    EXPECT_EQ(m.scale, 10);
    g.regions[0].rotation = -450;
    // −450 + 720 = 270.
    EXPECT_EQ(PageLayoutModel::fromExtractionGroup(g).rotation, 270);
    // A custom page keeps its exact size.
    g.pageWidth = 10004, g.pageHeight = 15006;
    m = PageLayoutModel::fromExtractionGroup(g);
    EXPECT_EQ(m.preset, Preset::custom);
    // Unlike matchPageSize, which rounds 100.04 to 100, reading a group keeps the hundredths.
    EXPECT_DOUBLE_EQ(m.customW, 100.04);
}

// Writes a model to a group and reads it back for 5 label sizes, 4 pages, 12 grids and 4 turns,
// 960 combinations. Many of the grids run off the page on purpose: everything but the crop has to
// survive even then.
TEST(PageLayoutModel, RoundTripsOverSizesAndGrids) {
    const std::vector<std::pair<std::int64_t, std::int64_t>> labels{
        {10160, 15240}, {5000, 3000}, {6223, 2900}, {2540, 2540}, {9900, 3800}};
    const std::vector<Preset> presets{Preset::a4, Preset::letter, Preset::a5, Preset::custom};
    for (auto [lw, lh] : labels)
        for (Preset p : presets)
            for (int across : {1, 2, 3, 12})
                for (int down : {1, 2, 5})
                    for (int rotation : {0, 90, 180, 270}) {
                        PageLayoutModel m;
                        m.preset = p;
                        m.customW = 123.4, m.customH = 321.5;
                        m.landscape = across > down;
                        m.across = across, m.down = down;
                        m.layout = across * down == 1 ? Layout::single : Layout::several;
                        m.rotation = rotation;
                        m.marginLeft = 3.5, m.marginTop = 12.25;
                        // A gap is set where there are two columns or two rows to separate.
                        m.gapH = across > 1 ? 2.5 : 0, m.gapV = down > 1 ? 1.5 : 0;
                        // Ties the install mode to the turn so that both values are exercised.
                        m.installAsSize = rotation != 90;
                        // Multiples of half a millimetre, because reading back snaps crops to that
                        // step.
                        m.crop = {1.5, 0, 2, 0.5};
                        const auto g = m.makeExtractionGroup(lw, lh);
                        ASSERT_EQ(g.regions.size(), std::size_t(across * down));
                        const auto back = PageLayoutModel::fromExtractionGroup(g);
                        // Names the combination in the output of any check that fails in the rest
                        // of this pass.
                        SCOPED_TRACE(std::to_string(lw) + " " + std::to_string(across) + "x" + std::to_string(down) +
                                     " r" + std::to_string(rotation));
                        // Half of the stored unit of 0.01 mm is the largest rounding error.
                        EXPECT_NEAR(back.pageWidth(), m.pageWidth(), 0.005);
                        EXPECT_NEAR(back.pageHeight(), m.pageHeight(), 0.005);
                        EXPECT_EQ(back.across, across);
                        EXPECT_EQ(back.down, down);
                        EXPECT_EQ(back.layout, m.layout);
                        EXPECT_EQ(back.gapH, m.gapH);
                        EXPECT_EQ(back.gapV, m.gapV);
                        EXPECT_EQ(back.rotation, rotation);
                        EXPECT_EQ(back.scale, 100);
                        EXPECT_EQ(back.installAsSize, m.installAsSize);
                        EXPECT_DOUBLE_EQ(back.marginLeft, 3.5);
                        EXPECT_DOUBLE_EQ(back.marginTop, 12.25);
                        // Crops are insets from the page's edges: a label past
                        // an edge loses that side's, so only fitting ones round-trip.
                        if (m.labelsFit(lw / 100.0, lh / 100.0)) {
                            EXPECT_EQ(back.crop, m.crop);
                            EXPECT_TRUE(PageLayoutModel::isRegularGroup(g));
                        }
                    }
    // A landscape custom page comes back upright; a near-preset page as the preset.
    PageLayoutModel m;
    m.preset = Preset::custom, m.customW = 100, m.customH = 150, m.landscape = true;
    auto back = PageLayoutModel::fromExtractionGroup(m.makeExtractionGroup(5000, 3000));
    EXPECT_EQ(back.preset, Preset::custom);
    // A group stores width and height but no orientation, so 100 × 150 turned on its side returns
    // as an upright page 150 wide.
    EXPECT_FALSE(back.landscape);
    EXPECT_EQ(back.customW, 150);
    // Both sides are 1 mm off A4, which is within the matching tolerance.
    m.customW = 211, m.customH = 296, m.landscape = false;
    EXPECT_EQ(PageLayoutModel::fromExtractionGroup(m.makeExtractionGroup(5000, 3000)).preset, Preset::a4);
    // A 1.2 mm crop comes back as 1 mm.
    m.crop = {1.2, 0, 0, 0};
    EXPECT_EQ(PageLayoutModel::fromExtractionGroup(m.makeExtractionGroup(5000, 3000)).crop.l, 1);
}

// Two 50 × 30 mm labels with a gap of 5 mm: the second starts at 10 + 50 + 5 = 65 mm, hence its
// offset of −6500.
model::ExtractionGroupConfig twoSideBySide(int rotation = 0, CropInsets crop = {}) {
    PageLayoutModel m;
    m.across = 2, m.marginLeft = 10, m.marginTop = 20, m.gapH = 5, m.rotation = rotation, m.crop = crop;
    return m.makeExtractionGroup(5000, 3000);
}

TEST(PageLayoutModel, RegularGroups) {
    // A group without regions counts as regular.
    EXPECT_TRUE(PageLayoutModel::isRegularGroup(model::ExtractionGroupConfig{}));
    auto g = twoSideBySide();
    EXPECT_EQ(g.regions[0].offsetX, -1000);
    EXPECT_EQ(g.regions[0].offsetY, -2000);
    EXPECT_EQ(g.regions[1].offsetX, -6500);
    EXPECT_EQ(g.regions[1].offsetY, -2000);
    EXPECT_TRUE(PageLayoutModel::isRegularGroup(g));

    struct Case {
        std::string name;
        std::function<void(model::ExtractionGroupConfig&)> change;
        bool regular;
    };
    // A group is regular when the model can describe it. Offsets may differ from the computed ones
    // by 3 hundredths but not 4, label sizes must be equal, and the grid must match the number of
    // regions. A rotation of 100 or a scale of 5 is refused because reading would turn them into
    // 90 and 10.
    for (const Case& c : std::vector<Case>{
             {"offset 3 off", [](auto& g) { g.regions[1].offsetX = -6503; }, true},
             {"offset 4 off", [](auto& g) { g.regions[1].offsetX = -6504; }, false},
             {"second wider", [](auto& g) { g.regions[1].labelWidth = 5001; }, false},
             {"three across", [](auto& g) { g.gridAcross = 3; }, false},
             {"rotation 100", [](auto& g) { g.regions[0].rotation = g.regions[1].rotation = 100; }, false},
             {"scale 5", [](auto& g) { g.regions[0].scale = g.regions[1].scale = 5; }, false},
             {"extreme offsets",
              [](auto& g) { g.regions[1].offsetX = std::numeric_limits<std::int64_t>::min(); }, false},
         }) {
        // Works on a copy so that one case's change does not leak into the next.
        auto copy = g;
        c.change(copy);
        EXPECT_EQ(PageLayoutModel::isRegularGroup(copy), c.regular) << c.name;
    }
    // A crop of 1.2 mm would come back as 1, so the group could not be reproduced; 1.5 is on the
    // half-millimetre step and survives.
    EXPECT_FALSE(PageLayoutModel::isRegularGroup(twoSideBySide(0, {1.2, 0, 0, 0})));
    EXPECT_TRUE(PageLayoutModel::isRegularGroup(twoSideBySide(0, {1.5, 0, 0, 0})));
    auto turned = twoSideBySide(270);
    // −90 is the same turn as 270 and must be accepted in that form.
    for (auto& r : turned.regions) r.rotation = -90;
    EXPECT_TRUE(PageLayoutModel::isRegularGroup(turned));

    // A 2 × 2 grid stored column by column.
    PageLayoutModel m;
    m.across = 2, m.down = 2;
    auto columnwise = m.makeExtractionGroup(5000, 3000);
    // Puts R2C1 ahead of R1C2. The places are the same, but the order is no longer row by row.
    std::swap(columnwise.regions[1], columnwise.regions[2]);
    EXPECT_FALSE(PageLayoutModel::isRegularGroup(columnwise));
}

// Converting a double outside the target's range to an integer is undefined in C++, and so is
// signed overflow, so each conversion and sum has to be bounded. Where results are cast to void,
// finishing the call is the whole check.
TEST(PageLayoutModel, ValuesFarOutOfRangeSaturate) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    // 9.3e18 lies just past the largest 64-bit integer, about 9.22e18, so it catches a bound that
    // is slightly too generous.
    for (double v : {1e300, -1e300, inf, -inf, nan, 9.3e18, -9.3e18}) {
        PageLayoutModel m;
        m.marginLeft = v, m.marginTop = v, m.gapH = v, m.gapV = v, m.across = 3, m.down = 2;
        m.preset = Preset::custom, m.customW = v, m.customH = v, m.crop = {v, v, v, v};
        // Each turn combines position and label size differently, so each could overflow in its
        // own place.
        for (int rotation : {0, 90, 180, 270}) {
            m.rotation = rotation;
            const auto g = m.makeExtractionGroup(std::numeric_limits<std::int64_t>::max(),
                                                 std::numeric_limits<std::int64_t>::min());
            // 3 × 2 regions: bad measurements must not change the count.
            EXPECT_EQ(g.regions.size(), 6u);
            (void)PageLayoutModel::fromExtractionGroup(g);
            (void)PageLayoutModel::isRegularGroup(g);
        }
        m.fitGrid(v, v);
        m.setRotation(90, v, v);
        m.setScale(50, v, v);
        (void)m.summary();
    }
    model::ExtractionGroupConfig g;
    model::ExtractionRegionConfig r;
    // The same from the stored side, with both integer extremes in the sizes, offsets, crops,
    // turn, scale and grid counts.
    for (std::int64_t v : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        r.offsetX = r.offsetY = r.labelWidth = r.labelHeight = r.cropLeft = r.cropRight = r.cropTop = r.cropBottom =
            r.rotation = r.scale = v;
        g.pageWidth = g.pageHeight = g.gridAcross = g.gridDown = g.gridHGap = g.gridVGap = v;
        g.regions = {r, r};
        (void)PageLayoutModel::fromExtractionGroup(g);
        (void)PageLayoutModel::isRegularGroup(g);
    }
    EXPECT_EQ(saturatingRound(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturatingRound(-inf), std::numeric_limits<std::int64_t>::min());
    // Not a number has no nearest end to go to and becomes 0.
    EXPECT_EQ(saturatingRound(nan), 0);
    // Halves round away from zero.
    EXPECT_EQ(saturatingRound(-2.5), -3);
}

TEST(CropInsets, ClampedLeavesOneUnitOfTheLabel) {
    // The left inset is cut to 40 − 1 = 39 first, which uses up the room, so the right inset drops
    // from 10 to 0.
    EXPECT_EQ((CropInsets{60, 0, 10, 0}.clamped(40, 30)), (CropInsets{39, 0, 0, 0}));
    // A negative inset becomes 0. The top takes 30 − 1 = 29 and leaves nothing for the bottom,
    // while the right inset of 2 fits and stays.
    EXPECT_EQ((CropInsets{-3, 50, 2, 50}.clamped(40, 30)), (CropInsets{0, 29, 2, 0}));
    // A label smaller than one unit has nothing to spare, so all insets become 0 rather than
    // negative.
    EXPECT_EQ((CropInsets{5, 5, 5, 5}.clamped(0.5, 0.5)), (CropInsets{0, 0, 0, 0}));
}

} // namespace
} // namespace brevanto::utility
