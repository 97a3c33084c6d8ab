/*
 * Exercises the two halves of page extraction: choosing the group whose regions apply to a job,
 * and cutting one label image out of a page. The choice is tested with small printer
 * configurations built by two helpers, varying the install mode and the requested media. The
 * cutting is tested on pages whose pixel values are known in advance, so crop, offset, rotation
 * and scale can be checked dot by dot. Most of these cases run at a resolution where configuration
 * units and dots coincide, which leaves rounding to the label size test.
 */
#include <gtest/gtest.h>

#include "BrevantoPrintServer/conversion/PageExtraction.h"

namespace brevanto::server {
namespace {

using graphics::Image;
using graphics::PixelFormat;
using model::ExtractionGroupConfig;
using model::ExtractionRegionConfig;

// At 2540 dpi one hundredth of a millimetre is one dot, so regions can be
// written in dots.
constexpr std::int64_t dotDPI = 2540;

// Sizes are in hundredths of a millimetre. The fields not set here keep their defaults, which must
// amount to no crop, offset or rotation at full scale, or a region as large as the page would not
// reproduce it.
ExtractionRegionConfig region(std::int64_t w, std::int64_t h) {
    ExtractionRegionConfig r;
    r.labelWidth = w;
    r.labelHeight = h;
    return r;
}

// Each region is 5080 × 5080, which is 50.8 mm or 2 in square. A count of 0 builds a group that
// must be passed over even when its mode or size fits.
ExtractionGroupConfig group(std::string name, std::string mode, std::int64_t w, std::int64_t h, int regions) {
    ExtractionGroupConfig g;
    g.name = std::move(name);
    g.installMode = std::move(mode);
    g.pageWidth = w;
    g.pageHeight = h;
    for (int i = 0; i < regions; ++i) g.regions.push_back(region(5080, 5080));
    return g;
}

TEST(FindExtractionGroup, ChoosesByModeSizeKeyAndName) {
    model::PrinterConfig printer;
    printer.extractionGroups = {
        group("Empty", "sizes", 10160, 15240, 0),     // no regions: never chosen
        group("A4 sheet", "sizes", 21000, 29700, 2),
        group("Shipping Label", "sizes", 10160, 15240, 1),
    };
    // An empty name means that no group may be found. The size key and the name both match inside
    // a longer media string, whatever the case. A name is compared with its spaces turned into
    // underscores, so "SHIPPING_LABEL" matches and "shipping label" does not.
    struct Case { std::optional<std::string_view> media; std::optional<std::string> name; };
    for (auto c : {Case{std::nullopt, std::nullopt},
                   Case{"", std::nullopt},
                   Case{"na_letter_8.5x11in", std::nullopt},
                   Case{"w288h432", "Shipping Label"},
                   Case{"Custom_4x6_W288H432", "Shipping Label"},
                   Case{"w595h842", "A4 sheet"},
                   Case{"my_a4_sheet", "A4 sheet"},
                   Case{"SHIPPING_LABEL", "Shipping Label"},
                   Case{"shipping label", std::nullopt}}) {
        auto found = findExtractionGroup(printer, c.media);
        // This has to be an ASSERT: once both sides agree on having a value, the expected name can
        // be dereferenced below.
        ASSERT_EQ(found.has_value(), c.name.has_value()) << c.media.value_or("(none)");
        if (found) {
            EXPECT_EQ(found->name, *c.name) << *c.media;
        }
    }
    // The key is the page size in whole points: 21000 is 210 mm, and 210 / 25.4 × 72 = 595.3,
    // giving 595; 297 mm gives 841.9, rounded to 842.
    EXPECT_EQ(extractionSizeKey(printer.extractionGroups[1]), "w595h842");
}

TEST(FindExtractionGroup, PrinterModeWinsWhateverTheMedia) {
    model::PrinterConfig printer;
    printer.extractionGroups = {
        group("Sheet", "sizes", 10160, 15240, 1),
        group("No regions", "printer", 10160, 15240, 0),
        group("Installed", "printer", 21000, 29700, 3),
        group("Second", "printer", 21000, 29700, 1),
    };
    // "w288h432" is exactly the size of the group "Sheet", which is also listed first, yet the
    // printer mode group wins. Among those, the first one that has regions is taken, so "No
    // regions" is skipped and "Second" is not reached.
    for (std::optional<std::string_view> media : {std::optional<std::string_view>{}, std::optional<std::string_view>{"w288h432"}}) {
        auto found = findExtractionGroup(printer, media);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, "Installed");
    }
    // Modes are compared exactly.
    printer.extractionGroups = {group("Upper", "Printer", 10160, 15240, 1), group("Sizes", "Sizes", 10160, 15240, 1)};
    // Both groups have the size w288h432, so only the capital letter in their modes keeps them
    // from being chosen.
    EXPECT_FALSE(findExtractionGroup(printer, "w288h432"));
}

// A grey page whose pixel (x, y) is (x * 7 + y * 13) % 200, so that any
// misplaced pixel shows.
Image pattern(int w, int h) {
    // Values stay below 200, so a 255 in a label can only be blank paper, not a page pixel.
    Image img = Image::make(w, h, PixelFormat::Grey8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 13) % 200);
    return img;
}

// Indexes bytes, so x is a pixel column only in Grey8 images. Returning int makes a failed
// comparison print numbers instead of characters.
int at(const Image& img, int x, int y) { return img.row(y)[x]; }

TEST(ExtractRegion, UnchangedRegionReproducesThePage) {
    Image page = pattern(40, 30);
    Image label = extractRegion(page, region(40, 30), dotDPI, dotDPI);
    EXPECT_EQ(label, page);
}

TEST(ExtractRegion, LabelSizeInDots) {
    Image page = pattern(10, 10);
    Image label = extractRegion(page, region(5080, 2540), 203, 300);
    // The first resolution is horizontal, the second vertical: 5080 is 2 in, so 2 × 203 = 406
    // dots, and 2540 is 1 in, so 300 dots.
    EXPECT_EQ(label.width, 406);
    EXPECT_EQ(label.height, 300);
    EXPECT_EQ(label.format, PixelFormat::Grey8);
    // Tiny labels are still one dot.
    Image tiny = extractRegion(page, region(1, 0), 203, 203);
    // One hundredth of a millimetre at 203 dpi is about 0.08 dot, which would round to nothing
    // like the zero height.
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);
}

TEST(ExtractRegion, CropMasksAndOffsetMoves) {
    Image page = pattern(40, 30);
    auto r = region(30, 20);
    r.cropLeft = 5;
    r.cropTop = 4;
    r.cropRight = 10;
    r.cropBottom = 6;
    r.offsetX = -5; // the kept part's corner to the label's corner
    r.offsetY = -4;
    Image label = extractRegion(page, r, dotDPI, dotDPI);
    ASSERT_EQ(label.width, 30);
    ASSERT_EQ(label.height, 20);
    // Kept: x 5…29, y 4…23 of the page; it lands at 0…24, 0…19.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 25; ++x) ASSERT_EQ(at(label, x, y), at(page, x + 5, y + 4)) << x << "," << y;
    // Label column 27 corresponds to page column 32, which exists but lies in the 10 columns
    // cropped from the right. White here proves that the crop masks and does not just shift the
    // page.
    for (int y = 0; y < 20; ++y) EXPECT_EQ(at(label, 27, y), 255); // cropped away: paper

    // Without the offsets the kept part stays where it was on the page.
    r.offsetX = r.offsetY = 0;
    Image inPlace = extractRegion(page, r, dotDPI, dotDPI);
    EXPECT_EQ(at(inPlace, 4, 10), 255);
    EXPECT_EQ(at(inPlace, 5, 10), at(page, 5, 10));
    EXPECT_EQ(at(inPlace, 10, 3), 255);
}

TEST(ExtractRegion, RotationClockwiseWithNegativeAndFullTurns) {
    Image page = pattern(20, 10);
    auto r = region(10, 20);
    r.rotation = 90;
    // Without this offset the turned page would lie at x −10 to 0, left of the label. The centre
    // of row py lands at 10 − (py + 0.5), which is column 9 − py.
    r.offsetX = 10; // a quarter turn clockwise sends x to y and y to −x
    Image label = extractRegion(page, r, dotDPI, dotDPI);
    for (int py = 0; py < 10; ++py)
        for (int px = 0; px < 20; ++px) ASSERT_EQ(at(label, 9 - py, px), at(page, px, py)) << px << "," << py;

    auto r270 = region(10, 20);
    r270.rotation = 270;
    // Three quarter turns send x to −y, so the page needs moving down by its width of 20. Page
    // pixel (0, 0) then lands in row 19.
    r270.offsetY = 20;
    auto rMinus = r270;
    rMinus.rotation = -90;
    Image a = extractRegion(page, r270, dotDPI, dotDPI);
    EXPECT_EQ(a, extractRegion(page, rMinus, dotDPI, dotDPI));
    EXPECT_EQ(at(a, 0, 19), at(page, 0, 0));

    auto full = region(20, 10);
    full.rotation = 360;
    EXPECT_EQ(extractRegion(page, full, dotDPI, dotDPI), page);
}

TEST(ExtractRegion, ScaleShrinksAroundTheOrigin) {
    // 4 × 4 blocks halve into 2 × 2 blocks of the same grey.
    Image page = Image::make(16, 8, PixelFormat::Grey8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) page.row(y)[x] = static_cast<std::uint8_t>(((x / 4) + (y / 4) * 4) * 20);
    auto r = region(16, 8);
    r.scale = 50;
    Image label = extractRegion(page, r, dotDPI, dotDPI);
    // The page shrinks to 8 × 4 dots at the top left. Block (1, 0) has grey 20 and is read at
    // label dot (3, 1); the tolerance of 2 leaves room for resampling.
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 4; ++bx)
            EXPECT_NEAR(at(label, bx * 2 + 1, by * 2 + 1), ((bx + by * 4) * 20), 2) << bx << "," << by;
    EXPECT_EQ(at(label, 12, 6), 255);
}

TEST(ExtractRegion, OverlappingCropsKeepOneDotAndCropsBeyondThePageDrawItAll) {
    Image page = pattern(20, 10);
    auto strip = region(20, 10);
    strip.cropLeft = 5;
    // The crops add up to 35 on a page 20 wide, so the kept width would be −15. It is raised to
    // one dot, at the left crop's edge.
    strip.cropRight = 30;
    Image one = extractRegion(page, strip, dotDPI, dotDPI);
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(at(one, 4, y), 255);
        EXPECT_EQ(at(one, 5, y), at(page, 5, y));
        EXPECT_EQ(at(one, 6, y), 255);
    }

    auto beyond = region(60, 20);
    // A left crop of 25 lies past the page's 20 columns. Masking is then dropped in both
    // directions: the top crop of 3 removes no rows either, it only moves the page down.
    beyond.cropLeft = 25;
    beyond.cropTop = 3;
    Image whole = extractRegion(page, beyond, dotDPI, dotDPI);
    // The whole page, moved by the crops.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(at(whole, x + 25, y + 3), at(page, x, y));
    EXPECT_EQ(at(whole, 24, 5), 255);
}

TEST(ExtractRegion, ColourPagesGiveColourLabels) {
    Image page = Image::make(4, 4, PixelFormat::BGRA8Premultiplied, 255);
    page.row(1)[4 + 0] = 0; // pixel (1,1): B = 0 → yellow
    Image label = extractRegion(page, region(4, 4), dotDPI, dotDPI);
    EXPECT_EQ(label.format, PixelFormat::BGRA8Premultiplied);
    EXPECT_EQ(label, page);
}

TEST(ExtractRegion, ImpossibleLabelGivesThePageBack) {
    Image page = pattern(8, 8);
    EXPECT_EQ(extractRegion(page, region(10'000'000, 10), dotDPI, dotDPI), page);
    auto huge = region(10, 10);
    // The label itself would be tiny at this resolution, so here it is the crop, not the label
    // size, that makes the extraction give up.
    huge.cropLeft = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(extractRegion(page, huge, 203, 203), page);
}

} // namespace
} // namespace brevanto::server
