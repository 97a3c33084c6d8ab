// The label finder on real PDFs made by cairo and qpdf: where the label lies,
// turned or scaled, its copies, the lone-box rule, clamping at the edges,
// blank and broken pages, /Rotate, crop boxes and the pixel cap.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "BrevantoPrintUtility/pagelayout/PDFPageAnalysis.h"
#include "BrevantoPrintUtility/pagelayout/tests/LabelPDFFixtures.h"
#include "platform/testing/TempHome.h"

namespace brevanto::utility {
namespace {

using namespace fixtures;

struct FinderCase {
    std::string name;
    std::string pdf;
    double labelW, labelH;
    double pageW, pageH;
    std::optional<FoundLabel> expected;
};

std::vector<FinderCase> finderCases() {
    const double lw = 101.6, lh = 152.4;
    std::vector<FinderCase> cases;
    cases.push_back({"upright 4x6 on A4", outlinesPDF(a4W, a4H, {{20, 30, lw, lh}}), lw, lh, a4W, a4H,
                     FoundLabel{20, 30, false, 100, {{20, 30}}}});
    cases.push_back({"turned on a landscape page", outlinesPDF(a4H, a4W, {{40, 50, lh, lw}}), lw, lh, a4H, a4W,
                     FoundLabel{40, 50, true, 100, {{40, 50}}}});
    // A box of exactly 254 × 381 pixels: no outline width to blur the scale.
    cases.push_back({"half size", filledPDF(a4W, a4H, {{30, 40, lw / 2, lh / 2}}), lw, lh, a4W, a4H,
                     FoundLabel{30, 40, false, 200, {{30, 40}}}});
    cases.push_back({"two side by side", outlinesPDF(a4H, a4W, {{150, 30, lw, lh}, {20, 30, lw, lh}}), lw, lh, a4H,
                     a4W, FoundLabel{20, 30, false, 100, {{20, 30}, {150, 30}}}});
    cases.push_back({"two one above the other", outlinesPDF(a4W, a4H, {{30, 120, 100, 60}, {30, 20, 100, 60}}), 100,
                     60, a4W, a4H, FoundLabel{30, 20, false, 100, {{30, 20}, {30, 120}}}});
    cases.push_back({"outline broken by a cell", brokenOutlinePDF(a4W, a4H, {20, 30, lw, lh}, 4), lw, lh, a4W, a4H,
                     FoundLabel{20, 30, false, 100, {{20, 30}}}});
    // The 101.6 × 152.4 label centred on the box: (80 − 50.8, 130 − 76.2).
    cases.push_back({"lone 60 x 140 box", filledPDF(a4W, a4H, {{50, 60, 60, 140}}), lw, lh, a4W, a4H,
                     FoundLabel{29, 54, false, 100, {{29, 54}}}});
    // Centred it would stick out; clamped to 210 − 101.6 = 108.4, then to 0.5 mm.
    cases.push_back({"near the right edge", filledPDF(a4W, a4H, {{145, 60, 60, 140}}), lw, lh, a4W, a4H,
                     FoundLabel{108.5, 54, false, 100, {{108.5, 54}}}});
    cases.push_back({"label larger than the page", filledPDF(a4W, a4H, {{20, 20, 100, 250}}), 300, 400, a4W, a4H,
                     FoundLabel{0, 0, false, 100, {{0, 0}}}});
    cases.push_back({"blank page", pagePDF(a4W, a4H, {}), lw, lh, a4W, a4H, std::nullopt});
    // Turned clockwise by the viewer: (x, y) on the page shows at (297 − y, x).
    cases.push_back({"page with /Rotate 90", withPageBoxes(outlinesPDF(a4W, a4H, {{20, 30, lw, lh}}), PageBoxes{90, std::nullopt}),
                     lw, lh, a4H, a4W, FoundLabel{114.5, 20, true, 100, {{114.5, 20}}}});
    // The crop box starts 10 mm in and ends 10 mm below the top.
    cases.push_back({"crop box inside the media box",
                     withPageBoxes(outlinesPDF(a4W, a4H, {{30, 40, lw, lh}}), PageBoxes{0, Rect{10, 20, 190, 267}}), lw,
                     lh, 190, 267, FoundLabel{20, 30, false, 100, {{20, 30}}}});
    cases.push_back({"US Letter", outlinesPDF(letterW, letterH, {{57, 63.5, lw, lh}}), lw, lh, letterW, letterH,
                     FoundLabel{57, 63.5, false, 100, {{57, 63.5}}}});
    return cases;
}

TEST(LabelFinder, FindsTheLabelOnEachPage) {
    test::TempDir dir;
    for (const FinderCase& c : finderCases()) {
        SCOPED_TRACE(c.name);
        const auto path = writeFixture(dir.path(), "page.pdf", c.pdf);
        auto analysis = PDFPageAnalysis::analyse(path, c.labelW, c.labelH);
        ASSERT_TRUE(analysis);
        EXPECT_NEAR(analysis->pageWidth, c.pageW, 0.01);
        EXPECT_NEAR(analysis->pageHeight, c.pageH, 0.01);
        ASSERT_TRUE(analysis->preview);
        EXPECT_EQ(analysis->preview->width, static_cast<int>(std::lround(5 * c.pageW)));
        EXPECT_EQ(analysis->preview->height, static_cast<int>(std::lround(5 * c.pageH)));
        ASSERT_EQ(analysis->label.has_value(), c.expected.has_value());
        if (!c.expected) continue;
        const FoundLabel& got = *analysis->label;
        EXPECT_EQ(got.x, c.expected->x);
        EXPECT_EQ(got.y, c.expected->y);
        EXPECT_EQ(got.rotated, c.expected->rotated);
        EXPECT_EQ(got.scale, c.expected->scale);
        ASSERT_EQ(got.origins.size(), c.expected->origins.size());
        for (std::size_t i = 0; i < got.origins.size(); ++i) {
            EXPECT_EQ(got.origins[i].x, c.expected->origins[i].x) << i;
            EXPECT_EQ(got.origins[i].y, c.expected->origins[i].y) << i;
        }
    }
}

TEST(LabelFinder, FilesWithoutAUsableFirstPageGiveNoAnalysis) {
    test::TempDir dir;
    EXPECT_FALSE(PDFPageAnalysis::analyse(writeFixture(dir.path(), "junk.pdf", "%PDF-1.4\nnot really"), 100, 150));
    EXPECT_FALSE(PDFPageAnalysis::analyse(dir.path() / "missing.pdf", 100, 150));
    EXPECT_FALSE(PDFPageAnalysis::analyse(writeFixture(dir.path(), "tiny.pdf", pagePDF(0.9, 50, {})), 100, 150));
}

TEST(LabelFinder, APageAtThePixelCapKeepsOnlyItsSize) {
    // 1500 × 1600 mm is 7500 × 8000 = 60,000,000 pixels: one too many.
    EXPECT_FALSE(PDFPageAnalysis::pixelSize(1500, 1600));
    EXPECT_EQ(PDFPageAnalysis::pixelSize(1500, 1599.8), (std::pair<int, int>{7500, 7999}));
    EXPECT_EQ(PDFPageAnalysis::pixelSize(210, 297), (std::pair<int, int>{1050, 1485}));
    EXPECT_FALSE(PDFPageAnalysis::pixelSize(1e30, 1));
    EXPECT_FALSE(PDFPageAnalysis::pixelSize(0.05, 100));
    test::TempDir dir;
    auto analysis =
        PDFPageAnalysis::analyse(writeFixture(dir.path(), "huge.pdf", filledPDF(1500, 1600, {{10, 10, 100, 150}})),
                                 101.6, 152.4);
    ASSERT_TRUE(analysis);
    EXPECT_NEAR(analysis->pageWidth, 1500, 0.01);
    EXPECT_FALSE(analysis->preview);
    EXPECT_FALSE(analysis->label);
}

// A white W × H grey buffer with the given pixels set.
std::vector<std::uint8_t> whiteBuffer(int w, int h) { return std::vector<std::uint8_t>(std::size_t(w) * h, 255); }

TEST(LabelFinder, GreyOf234IsInkAnd235IsNot) {
    for (auto [value, inked] : {std::pair<std::uint8_t, bool>{234, true}, {235, false}}) {
        auto grey = whiteBuffer(200, 200);
        grey[std::size_t(55) * 200 + 77] = value;
        const auto grid = PDFPageAnalysis::InkGrid::of(grey, 200, 200);
        EXPECT_EQ(grid.at(7, 5), inked) << int(value);
        const auto boxes = PDFPageAnalysis::inkComponents(false, grid, grey, 200, 200);
        ASSERT_EQ(boxes.size(), inked ? 1u : 0u);
        if (inked) {
            EXPECT_EQ(boxes[0], (InkBox{77 / 5.0, 55 / 5.0, 0.2, 0.2}));
        }
        // One lone dot fits inside any label and is taken by the lone-box rule.
        EXPECT_EQ(PDFPageAnalysis::findLabel(grey, 200, 200, 10, 10, 40, 40).has_value(), inked);
    }
}

TEST(LabelFinder, BridgingJoinsInkAtMostTwoEmptyCellsApart) {
    // Two dots in cells 0 and 3 (two empty cells between) join when bridged;
    // dots in cells 0 and 4 do not.
    for (auto [second, joined] : {std::pair{35, true}, {45, false}}) {
        auto grey = whiteBuffer(100, 20);
        grey[5] = 0;
        grey[std::size_t(second)] = 0;
        const auto grid = PDFPageAnalysis::InkGrid::of(grey, 100, 20);
        EXPECT_EQ(PDFPageAnalysis::inkComponents(false, grid, grey, 100, 20).size(), 2u);
        const auto bridged = PDFPageAnalysis::inkComponents(true, grid, grey, 100, 20);
        ASSERT_EQ(bridged.size(), joined ? 1u : 2u) << second;
        // Bridging cells never widen the box.
        EXPECT_EQ(bridged[0].x, 1.0);
    }
}

TEST(LabelFinder, MatchingRules) {
    // A square label whose box passes both readings is upright.
    const InkBox square{10, 10, 50, 50};
    auto exact = PDFPageAnalysis::matchExactSize(std::vector{square}, 50, 50);
    ASSERT_TRUE(exact);
    EXPECT_FALSE(exact->second);
    // The better fitting box wins; a box at the tolerance still passes.
    const InkBox loose{0, 0, 108, 160}, tight{0, 0, 102, 153};
    exact = PDFPageAnalysis::matchExactSize(std::vector{loose, tight}, 101.6, 152.4);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->first, tight);
    EXPECT_FALSE(PDFPageAnalysis::matchExactSize(std::vector{InkBox{0, 0, 110.0, 152.4}}, 101.6, 152.4));
    // Scaled readings: 401 % and 9 % are out of range, 400 % is in.
    struct ScaleCase {
        InkBox box;
        std::optional<int> scale;
    };
    for (const ScaleCase& c : std::vector<ScaleCase>{{{0, 0, 25.33, 38.0}, std::nullopt},
                                                     {{0, 0, 25.4, 38.1}, 400},
                                                     {{0, 0, 1128.9, 1693.3}, std::nullopt},
                                                     {{0, 0, 50.8, 76.2}, 200},
                                                     {{0, 0, 15, 22.5}, std::nullopt}}) {
        auto m = PDFPageAnalysis::matchScaledSize(std::vector{c.box}, 101.6, 152.4);
        ASSERT_EQ(m.has_value(), c.scale.has_value()) << c.box.w;
        if (m) {
            EXPECT_EQ(m->scale, *c.scale);
        }
    }
    // Of two qualifying boxes the larger one wins.
    auto m = PDFPageAnalysis::matchScaledSize(std::vector{InkBox{0, 0, 50.8, 76.2}, InkBox{0, 0, 67.7, 101.6}}, 101.6,
                                              152.4);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->scale, 150);
}

} // namespace
} // namespace brevanto::utility
