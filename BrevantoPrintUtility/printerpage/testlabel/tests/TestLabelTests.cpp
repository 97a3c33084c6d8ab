// The test label read back from its bitmap: what is on it is found where
// the label's geometry puts it, by counting dots in regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "BrevantoPrintUtility/printerpage/testlabel/TestLabel.h"

using namespace brevanto;
using namespace brevanto::utility;
using printing::PrintImage;

namespace {

// Black dots in the box [x0, x1) × [y0, y1), rows counted from the top.
int inkIn(const PrintImage& page, double x0, double y0, double x1, double y1) {
    int count = 0;
    for (auto y = static_cast<std::int64_t>(std::floor(y0)); y < static_cast<std::int64_t>(std::ceil(y1)); ++y)
        for (auto x = static_cast<std::int64_t>(std::floor(x0)); x < static_cast<std::int64_t>(std::ceil(x1)); ++x)
            count += page.dot(x, y);
    return count;
}

double area(double x0, double y0, double x1, double y1) {
    return (std::ceil(x1) - std::floor(x0)) * (std::ceil(y1) - std::floor(y0));
}

// Runs of columns in [x0, x1) with any black dot in rows [y0, y1): each run
// one vertical tick.
int columnRuns(const PrintImage& page, int x0, int x1, int y0, int y1) {
    int runs = 0;
    bool inRun = false;
    for (int x = x0; x < x1; ++x) {
        const bool black = inkIn(page, x, y0, x + 1, y1) > 0;
        if (black && !inRun) ++runs;
        inRun = black;
    }
    return runs;
}

int rowRuns(const PrintImage& page, int y0, int y1, int x0, int x1) {
    int runs = 0;
    bool inRun = false;
    for (int y = y0; y < y1; ++y) {
        const bool black = inkIn(page, x0, y, x1, y + 1) > 0;
        if (black && !inRun) ++runs;
        inRun = black;
    }
    return runs;
}

struct Geometry {
    double rx, ry, w, h;
    double X(double mm) const { return mm / 25.4 * rx; }
    double Y(double mm) const { return mm / 25.4 * ry; }
    double wmm() const { return w / rx * 25.4; }
    double hmm() const { return h / ry * 25.4; }
    double lw() const { return std::max(X(0.3), 2.0); }
    bool swatches() const { return wmm() >= 40 && hmm() >= 32; }
    // The target circle's centre (from the top) and diameter.
    double diameter() const {
        const double bottom = swatches() ? Y(4) + Y(4.5) + Y(1) : Y(4);
        const double top = hmm() >= 20 ? lw() + Y(7.5) : lw() + Y(4);
        return 0.9 * std::min(w - 2 * (X(4) + lw()), (h - lw() - bottom) - top);
    }
    double centreFromTop() const {
        const double bottom = swatches() ? Y(4) + Y(4.5) + Y(1) : Y(4);
        const double top = hmm() >= 20 ? lw() + Y(7.5) : lw() + Y(4);
        return top + ((h - lw() - bottom) - top) / 2;
    }
};

PrintImage render(std::int64_t w, std::int64_t h, double rx, double ry, std::string caption = "Shop · ZPL · 203 dpi") {
    auto page = renderTestLabel(w, h, caption, rx, ry);
    EXPECT_TRUE(page) << w << " × " << h;
    return page ? *page : PrintImage{};
}

graphics::Image uniform(int width, int height, std::uint8_t value) {
    return graphics::Image::make(width, height, graphics::PixelFormat::Grey8, value);
}

} // namespace

TEST(TestLabelSpec, SizeResolutionAndCaptionFromThePrinter) {
    struct Case {
        std::vector<std::int64_t> resolution;
        std::optional<TestLabelSize> size;
        std::int64_t width, height;
        double rx, ry;
    };
    const Case cases[] = {
        {{203, 203}, std::nullopt, 406, 203, 203, 203}, // 2 × 1 in without a size
        {{203}, TestLabelSize{100, 100}, 8, 8, 203, 203}, // 7.99 dots raised to 8
        {{300, 600}, TestLabelSize{5000, 2500}, 591, 591, 300, 600},
        {{}, TestLabelSize{10160, 15240}, 812, 1218, 203, 203},
        {{300}, TestLabelSize{10160, 15240}, 1200, 1800, 300, 300},
        {{203, 203}, TestLabelSize{-500, 0}, 8, 8, 203, 203},
    };
    for (const auto& c : cases) {
        model::PrinterConfig config;
        config.name = "Shop";
        config.language = "TSPL";
        config.resolution = c.resolution;
        const TestLabelSpec spec = testLabelSpec(config, c.size);
        EXPECT_EQ(spec.width, c.width) << c.resolution.size();
        EXPECT_EQ(spec.height, c.height);
        EXPECT_EQ(spec.dpiX, c.rx);
        EXPECT_EQ(spec.dpiY, c.ry);
        EXPECT_EQ(spec.caption, "Shop · TSPL · " + std::to_string(static_cast<int>(c.rx)) + " dpi");
    }
    // Half a dot rounds away from zero: 2.5 mm at 254 dpi is 25 dots, 0.05 mm more is 25.5.
    model::PrinterConfig config;
    config.resolution = {254, 254};
    EXPECT_EQ(testLabelSpec(config, TestLabelSize{255, 255}).width, 26);
    // A size no bitmap can hold stays a size (refused when drawn), without
    // overflowing, also at the largest resolution.
    EXPECT_GT(testLabelSpec(config, TestLabelSize{INT64_MAX, 100}).width, 32767);
    config.resolution = {INT64_MAX, INT64_MAX};
    EXPECT_EQ(testLabelSpec(config, TestLabelSize{INT64_MAX, INT64_MAX}).width, INT64_MAX);
}

TEST(TestLabel, RefusedBelowEightDotsPastTheBitmapLimitAndWithoutAResolution) {
    EXPECT_FALSE(renderTestLabel(7, 100, "x", 203, 203));
    EXPECT_FALSE(renderTestLabel(100, 7, "x", 203, 203));
    EXPECT_FALSE(renderTestLabel(32768, 8, "x", 203, 203));
    EXPECT_FALSE(renderTestLabel(8, INT64_MAX, "x", 203, 203));
    EXPECT_FALSE(renderTestLabel(100, 100, "x", 0, 203));
    EXPECT_FALSE(renderTestLabel(100, 100, "x", 203, std::nan("")));
    auto widest = renderTestLabel(32767, 8, "x", 203, 203);
    ASSERT_TRUE(widest);
    EXPECT_EQ(widest->width, 32767);
    EXPECT_TRUE(widest->hasExpectedSize());
}

TEST(TestLabel, TheSmallestLabelHasTwoTicksEachAndNothingElse) {
    const PrintImage page = render(8, 8, 203, 203, "");
    EXPECT_EQ(page.bitmap.size(), 8u);
    // The border of 2.4 dots covers the two ticks; no circle, so the
    // middle stays white.
    EXPECT_EQ(inkIn(page, 3, 3, 5, 5), 0);
    EXPECT_GT(inkIn(page, 0, 0, 8, 1), 6);
}

TEST(TestLabel, RulersHaveOneTickPerMillimetre) {
    struct Case {
        std::int64_t w, h;
        double rx, ry;
    };
    for (const Case c : {Case{406, 203, 203, 203}, Case{812, 1218, 203, 203}, Case{591, 591, 300, 600}}) {
        const Geometry g{c.rx, c.ry, double(c.w), double(c.h)};
        const PrintImage page = render(c.w, c.h, c.rx, c.ry);
        // Top ruler: a band of rows just under the border that every tick
        // crosses, from half a millimetre past tick 5 (clear of the left
        // ruler) to half a millimetre past the last tick clear of the right
        // border.
        const int band0 = static_cast<int>(std::ceil(g.lw())) + 1;
        const int band1 = static_cast<int>(g.lw() + g.Y(1.2)) - 1;
        int last = 5;
        while (g.X(last + 1.5) < c.w - g.lw() - 1) ++last;
        EXPECT_EQ(columnRuns(page, static_cast<int>(g.X(5.5)), static_cast<int>(g.X(last + 0.5)), band0, band1),
                  last - 5)
            << c.w << " × " << c.h;
        // Left ruler, the same way below the top ruler's longest ticks.
        const int col0 = static_cast<int>(std::ceil(g.lw())) + 1;
        const int col1 = static_cast<int>(g.lw() + g.X(1.2)) - 1;
        last = 5;
        while (g.Y(last + 1.5) < c.h - g.lw() - 1) ++last;
        EXPECT_EQ(rowRuns(page, static_cast<int>(g.Y(5.5)), static_cast<int>(g.Y(last + 0.5)), col0, col1), last - 5)
            << c.w << " × " << c.h;
    }
    // 50.8 mm across has ticks 0 … 50: tick 0 lies in the border, 1 … 4
    // run into the left ruler's, and 5 … 50 are counted one by one.
    const PrintImage page = render(406, 203, 203, 203);
    EXPECT_EQ(columnRuns(page, static_cast<int>(Geometry{203, 203, 406, 203}.X(4.5)), 403, 4, 10), 46);
}

TEST(TestLabel, TickLengthsFollowTheAxisTheyAreMeasuredAlong) {
    // At 300 × 600 dpi a centimetre tick of the top ruler runs down Y(3.5)
    // = 82.7 rows, one of the left ruler X(3.5) = 41.3 columns.
    const Geometry g{300, 600, 591, 591};
    const PrintImage page = render(591, 591, 300, 600);
    const double x = g.X(10);
    EXPECT_GT(inkIn(page, x - 1, g.lw() + 75, x + 2, g.lw() + 80), 0);
    EXPECT_EQ(inkIn(page, x - 1, g.lw() + 86, x + 2, g.lw() + 90), 0);
    const double y = g.Y(10);
    EXPECT_GT(inkIn(page, g.lw() + 36, y - 1, g.lw() + 39, y + 2), 0);
    EXPECT_EQ(inkIn(page, g.lw() + 44, y - 1, g.lw() + 48, y + 2), 0);
}

TEST(TestLabel, BorderIsTwoDotsAtLowResolutions) {
    // At 150 dpi X(0.3) is 1.77 dots, below the smallest border of 2.
    const PrintImage page = render(300, 150, 150, 150, "A");
    for (int x : {200, 250, 280}) {
        EXPECT_TRUE(page.dot(x, 149) && page.dot(x, 148)) << x;
        EXPECT_FALSE(page.dot(x, 147)) << x;
    }
    EXPECT_TRUE(page.dot(299, 75) && page.dot(298, 75));
    EXPECT_FALSE(page.dot(297, 75));
}

TEST(TestLabel, CentimetreNumbersWhereTheRulerSaysSo) {
    for (const auto& [w, h, last] : {std::tuple{406, 203, 4}, std::tuple{812, 1218, 9}}) {
        const Geometry g{203, 203, double(w), double(h)};
        const PrintImage page = render(w, h, 203, 203);
        const double baseline = g.lw() + g.Y(3.5) + g.Y(2.6);
        const double glyphTop = baseline - g.Y(2.2) * 0.75;
        for (int n = 1; n <= last + 1; ++n) {
            if (g.X(10.0 * n) + 5 > w - g.lw() - 1) break; // the border
            const int ink = inkIn(page, g.X(10.0 * n) - 5, glyphTop, g.X(10.0 * n) + 5, baseline);
            if (n <= last)
                EXPECT_GT(ink, 8) << n;
            else
                EXPECT_EQ(ink, 0) << n;
        }
        EXPECT_EQ(inkIn(page, g.X(15) - 5, glyphTop, g.X(15) + 5, baseline), 0);
    }
    // Two numbers are two different glyphs, not one box drawn twice.
    const Geometry g{203, 203, 406, 203};
    const PrintImage page = render(406, 203, 203, 203);
    const int top = static_cast<int>(g.lw() + g.Y(3.5) + g.Y(2.6) - g.Y(2.2));
    const int bottom = static_cast<int>(g.lw() + g.Y(3.5) + g.Y(2.6)) + 2;
    bool differ = false;
    for (int y = top; y < bottom; ++y)
        for (int dx = -6; dx <= 6; ++dx)
            differ |= page.dot(static_cast<int>(g.X(10)) + dx, y) != page.dot(static_cast<int>(g.X(20)) + dx, y);
    EXPECT_TRUE(differ);
    // Below 20 mm high there are none.
    const PrintImage low = render(406, 159, 203, 203);
    const Geometry gl{203, 203, 406, 159};
    ASSERT_LT(gl.hmm(), 20);
    EXPECT_EQ(inkIn(low, gl.X(10) - 5, 38, gl.X(10) + 5, 52), 0);
}

TEST(TestLabel, CaptionIsTheCallersText) {
    const PrintImage a = render(406, 203, 203, 203, "Shop · ZPL · 203 dpi");
    const PrintImage b = render(406, 203, 203, 203, "Back · EPL · 203 dpi");
    const Geometry g{203, 203, 406, 203};
    const double baseline = 203 - (g.lw() + g.Y(1.2));
    const double top = baseline - g.Y(2.3);
    EXPECT_GT(inkIn(a, 120, top, 290, baseline), 100);
    EXPECT_GT(inkIn(b, 120, top, 290, baseline), 100);
    int differences = 0;
    for (int y = static_cast<int>(top); y < static_cast<int>(baseline); ++y)
        for (int x = 100; x < 306; ++x) differences += a.dot(x, y) != b.dot(x, y);
    EXPECT_GT(differences, 50);
}

TEST(TestLabel, FiveSwatchesDarkerFromLeftToRight) {
    const Geometry g{203, 203, 812, 1218};
    const PrintImage page = render(812, 1218, 203, 203);
    const double sw = g.X(7), sh = g.Y(4.5);
    const double x0 = (g.w - 5 * sw) / 2;
    const double top = g.h - (g.lw() + g.Y(4) + sh);
    double previous = -1;
    for (int k = 0; k < 5; ++k) {
        const double left = x0 + k * sw + 4, right = x0 + (k + 1) * sw - 4;
        const double share = inkIn(page, left, top + 4, right, top + sh - 4) / area(left, top + 4, right, top + sh - 4);
        // Grey 0.9, 0.75, 0.5, 0.25 and 0.1 leave 1, 4, 7 or 8, 11 and 14
        // cells of 16 black.
        const double expected[5] = {1 / 16.0, 4 / 16.0, 7.5 / 16.0, 11 / 16.0, 14 / 16.0};
        EXPECT_NEAR(share, expected[k], 1.1 / 16) << k;
        EXPECT_GT(share, previous) << k;
        previous = share;
    }
    // Without room (25.4 mm high) there is no swatch row: where the darkest
    // would be, beside the circle, the label is white.
    const Geometry s{203, 203, 406, 203};
    const PrintImage small = render(406, 203, 203, 203);
    const double darkest = (406 - 5 * s.X(7)) / 2 + 4 * s.X(7);
    EXPECT_EQ(inkIn(small, darkest + 4, 203 - (s.lw() + s.Y(4) + s.Y(4.5)) + 4, darkest + s.X(7) - 4,
                    203 - (s.lw() + s.Y(4)) - 4),
              0);
}

TEST(TestLabel, SwatchesFromFortyByThirtyTwoMillimetres) {
    // At 203 dpi 320 × 256 dots are just over 40 × 32 mm, one dot less on
    // either side just under.
    for (const auto& [w, h, shown] : {std::tuple{320, 256, true}, std::tuple{319, 256, false},
                                      std::tuple{320, 255, false}}) {
        const Geometry g{203, 203, double(w), double(h)};
        ASSERT_EQ(g.swatches(), shown) << w << " × " << h;
        const PrintImage page = render(w, h, 203, 203);
        // The darkest swatch, grey 0.1.
        const double left = (w - 5 * g.X(7)) / 2 + 4 * g.X(7) + 4;
        const double top = h - (g.lw() + g.Y(4) + g.Y(4.5)) + 4;
        const double right = left + g.X(7) - 8, bottom = top + g.Y(4.5) - 8;
        const double share = inkIn(page, left, top, right, bottom) / area(left, top, right, bottom);
        if (shown)
            EXPECT_GT(share, 0.7) << w << " × " << h;
        else
            EXPECT_LT(share, 0.05) << w << " × " << h;
    }
}

TEST(TestLabel, TargetCircleCrossAndTitle) {
    struct Case {
        int w, h;
        bool title;
    };
    for (const Case c : {Case{812, 1218, true}, Case{406, 203, false}}) {
        const Geometry g{203, 203, double(c.w), double(c.h)};
        const PrintImage page = render(c.w, c.h, 203, 203);
        const double d = g.diameter(), cx = c.w / 2.0, cy = g.centreFromTop();
        ASSERT_GT(d, g.X(6));
        EXPECT_EQ(d > g.X(24), c.title);
        // On the ring left, right, above and below; the cross at the centre;
        // white between them.
        for (const auto& [dx, dy] : {std::pair{d / 2, 0.0}, {-d / 2, 0.0}, {0.0, d / 2}, {0.0, -d / 2}})
            EXPECT_GT(inkIn(page, cx + dx - 2, cy + dy - 2, cx + dx + 2, cy + dy + 2), 0) << c.w << " " << dx << " " << dy;
        EXPECT_GT(inkIn(page, cx - 1, cy - 1, cx + 1, cy + 1), 0);
        const double arm = std::min(g.X(6), d / 2);
        EXPECT_GT(inkIn(page, cx + arm - 3, cy - 1, cx + arm - 1, cy + 1), 0);
        const double off = d * 0.3;
        EXPECT_EQ(inkIn(page, cx + off - 2, cy + off - 2, cx + off + 2, cy + off + 2), 0);
        // "TEST LABEL" sits above the cross: y grows upward in the drawing,
        // so its baseline is arm + Y(1.5) above the centre.
        // Between the centimetre numbers above it, which stand 10 mm apart.
        const double baseline = cy - arm - g.Y(1.5);
        const int title = inkIn(page, cx - g.X(4), baseline - g.Y(2.2), cx + g.X(4), baseline);
        if (c.title)
            EXPECT_GT(title, 40);
        else
            EXPECT_EQ(title, 0);
    }
    // 95.7 dots across at 50.8 × 25.4 mm.
    EXPECT_NEAR((Geometry{203, 203, 406, 203}.diameter()), 95.7, 0.1);
    // Too small for a circle.
    const PrintImage tiny = render(40, 40, 203, 203, "");
    EXPECT_EQ(inkIn(tiny, 18, 18, 22, 22), 0);
}

// Kept as pictures beside the screenshots, to be looked at.
TEST(TestLabel, KeptAsPictures) {
    const std::string folder = BREVANTO_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    const struct {
        const char* name;
        std::int64_t w, h;
        double rx, ry;
    } pictures[] = {{"test-label-4x6-203.png", 812, 1218, 203, 203},
                    {"test-label-2x1-203.png", 406, 203, 203, 203},
                    {"test-label-50x25-300x600.png", 591, 591, 300, 600}};
    for (const auto& p : pictures) {
        const QImage image = makePreviewImage(render(p.w, p.h, p.rx, p.ry));
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QString::fromStdString(folder + "/" + p.name))) << p.name;
    }
}

TEST(TestLabel, DitherCellsOfUniformGrey) {
    struct Case {
        std::uint8_t sample;
        int black; // of the 16 cells of a 4 × 4 block
    };
    for (const Case c : {Case{0, 16}, Case{7, 16}, Case{8, 15}, Case{128, 7}, Case{200, 3}, Case{239, 1},
                         Case{247, 0}, Case{248, 0}, Case{255, 0}}) {
        const PrintImage page = packTestLabel(uniform(12, 8, c.sample));
        for (int by = 0; by < 8; by += 4)
            for (int bx = 0; bx < 12; bx += 4)
                EXPECT_EQ(inkIn(page, bx, by, bx + 4, by + 4), c.black) << int(c.sample);
    }
    // Grey 128 blackens exactly the cells numbered 0 … 6.
    const PrintImage grey = packTestLabel(uniform(4, 4, 128));
    const auto& m = testLabelDitherMatrix();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(grey.dot(x, y), m[y][x] <= 6) << x << "," << y;
}

TEST(TestLabel, OddWidthsPackWithClearTailBits) {
    const PrintImage black = packTestLabel(uniform(9, 2, 0));
    EXPECT_EQ(black.bitmap, (std::vector<std::uint8_t>{0xFF, 0x80, 0xFF, 0x80}));
    // A padded source (rows longer than the width) reads only its dots.
    graphics::Image padded = uniform(9, 1, 0);
    padded.bytesPerRow = 12;
    padded.pixels = {0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0};
    EXPECT_EQ(packTestLabel(padded).bitmap, (std::vector<std::uint8_t>{0xAA, 0x80}));
    for (int width : {9, 13, 101}) {
        const PrintImage page = render(width, 40, 203, 203, "");
        ASSERT_EQ(page.bytesPerRow(), (width + 7) / 8);
        ASSERT_TRUE(page.hasExpectedSize());
        const std::uint8_t tail = static_cast<std::uint8_t>(0xFF >> (width % 8));
        for (std::int64_t y = 0; y < page.height; ++y)
            EXPECT_EQ(page.bitmap[y * page.bytesPerRow() + page.bytesPerRow() - 1] & tail, 0) << width << " row " << y;
        EXPECT_TRUE(page.dot(width - 1, 20)); // the right border
    }
}

TEST(TestLabel, PreviewImageOfAPage) {
    PrintImage page = PrintImage::blank(10, 3);
    EXPECT_TRUE(makePreviewImage(page).isNull() == false);
    for (auto& b : page.bitmap) b = 0xFF;
    page.bitmap[1] = 0xC0; // row 0: dots 8, 9 are black; tail bits are clear
    const QImage all = makePreviewImage(page);
    ASSERT_EQ(all.size(), QSize(10, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(qGray(all.pixel(x, y)), 0) << x << "," << y;
    const QImage white = makePreviewImage(PrintImage::blank(10, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(qGray(white.pixel(x, y)), 255);
    // The test label's dots come back where they were.
    const PrintImage label = render(101, 60, 203, 203, "");
    const QImage preview = makePreviewImage(label);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 101; ++x) ASSERT_EQ(qGray(preview.pixel(x, y)) == 0, label.dot(x, y));
    // Refused: a short bitmap, a page without dots.
    PrintImage shortPage = PrintImage::blank(10, 3);
    shortPage.bitmap.pop_back();
    EXPECT_TRUE(makePreviewImage(shortPage).isNull());
    EXPECT_TRUE(makePreviewImage(PrintImage{}).isNull());
}

TEST(TestLabel, EncodedInThePrintersCommandSetWithItsOptions) {
    model::PrinterConfig config;
    config.language = "ZPL";
    config.density = 17;
    const PrintImage page = render(406, 203, 203, 203);
    auto zpl = encodeTestLabel(config, page);
    ASSERT_TRUE(zpl) << zpl.error().message;
    const std::string text(zpl->begin(), zpl->end());
    EXPECT_NE(text.find("^XA"), std::string::npos);
    EXPECT_NE(text.find("^GFA,"), std::string::npos);
    EXPECT_NE(text.find("~SD17"), std::string::npos) << text.substr(0, 200);
    config.language = "EPL";
    auto epl = encodeTestLabel(config, page);
    ASSERT_TRUE(epl);
    EXPECT_NE(*epl, *zpl);
    // A malformed page is refused, not read past its end.
    PrintImage broken = page;
    broken.bitmap.resize(10);
    EXPECT_FALSE(encodeTestLabel(config, broken));
}
