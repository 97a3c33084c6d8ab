#include <gtest/gtest.h>

#include <algorithm>

#include "platform/testing/TempHome.h"
#include "platform/vision/BarcodeDetector.h"
#include "platform/vision/tests/BarcodeFixtures.h"

using namespace brevanto;
namespace bc = brevanto::test::barcodes;

TEST(BarcodeDetector, NothingOnEmptyOrBlankPages) {
    EXPECT_TRUE(vision::detectBarcodes(graphics::Image{}).empty());
    EXPECT_TRUE(vision::detectBarcodes(graphics::Image::make(300, 200, graphics::PixelFormat::Grey8, 255)).empty());
    graphics::Image shortImg = graphics::Image::make(100, 100, graphics::PixelFormat::Grey8, 255);
    shortImg.pixels.resize(10);
    EXPECT_TRUE(vision::detectBarcodes(shortImg).empty());
}

// Each symbol from a real encoder is found with its content, and its box
// covers the whole symbol: for 1-D codes the full height of the bars, not
// only the line that decoded it.
TEST(BarcodeDetector, FindsRealSymbolsAndBoxesCoverThem) {
    test::TempDir dir;
    for (const bc::Symbol& s : bc::symbols()) {
        SCOPED_TRACE(s.name);
        auto symbol = bc::encode(s, dir.path());
        ASSERT_TRUE(symbol) << "encoder failed";
        const int W = 640, H = 480, X = 150, Y = 120;
        bc::Page page = bc::compose(*symbol, W, H, X, Y);
        auto found = vision::detectBarcodes(page.image);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].format, s.format);
        EXPECT_EQ(found[0].text, s.text);

        const auto& b = found[0].boundingBox;
        const double left = b.minX * W, right = b.maxX() * W;
        const double top = (1 - b.maxY()) * H, bottom = (1 - b.minY) * H;
        // The symbol's ink, less a couple of pixels for the blur and for
        // zxing placing corners on module centres; EAN-13 text below the bars
        // is not part of the symbol.
        const int slack = 3;
        EXPECT_LE(left, page.inkX0 + slack);
        EXPECT_GE(right, page.inkX1 - slack);
        EXPECT_LE(top, page.inkY0 + slack);
        const int inkBottom = page.inkY1;
        EXPECT_GE(bottom, inkBottom - slack);
        // And it does not spill far over the page.
        EXPECT_GE(left, X - 12);
        EXPECT_LE(right, X + page.symbolWidth + 12);
        EXPECT_LE(bottom, Y + page.symbolHeight + 12);
    }
}

TEST(BarcodeDetector, FindsBarsLyingOnTheirSide) {
    test::TempDir dir;
    const bc::Symbol s = bc::symbols()[0];
    auto symbol = bc::encode(s, dir.path());
    ASSERT_TRUE(symbol);
    // Turn the symbol a quarter turn.
    graphics::Image turned = graphics::Image::make(symbol->height, symbol->width, graphics::PixelFormat::Grey8);
    for (int y = 0; y < symbol->height; ++y)
        for (int x = 0; x < symbol->width; ++x) turned.row(x)[symbol->height - 1 - y] = symbol->row(y)[x];
    const int W = 400, H = 640;
    bc::Page page = bc::compose(turned, W, H, 100, 100);
    auto found = vision::detectBarcodes(page.image);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, s.text);
    const auto& b = found[0].boundingBox;
    EXPECT_LE(b.minX * W, page.inkX0 + 3);
    EXPECT_GE(b.maxX() * W, page.inkX1 - 3);
    EXPECT_LE((1 - b.maxY()) * H, page.inkY0 + 3);
    EXPECT_GE((1 - b.minY) * H, page.inkY1 - 3);
}

TEST(BarcodeDetector, LinearBoxStopsAtTheHumanReadableText) {
    test::TempDir dir;
    bc::Symbol s = bc::symbols()[0];
    std::erase(s.argv, std::string("--notext"));
    auto symbol = bc::encode(s, dir.path());
    ASSERT_TRUE(symbol);
    const int W = 640, H = 400;
    bc::Page page = bc::compose(*symbol, W, H, 100, 80);
    auto found = vision::detectBarcodes(page.image);
    ASSERT_EQ(found.size(), 1u);
    const double bottom = (1 - found[0].boundingBox.minY) * H;
    // The text sits well below the bars; the box ends above its bottom line
    // yet far below the single decoded line.
    EXPECT_LT(bottom, page.inkY1 - 4);
    EXPECT_GT(bottom, page.inkY1 - 30);
    EXPECT_GT(found[0].boundingBox.height * H, 0.6 * (page.inkY1 - page.inkY0));
}

namespace {

// The symbol twice on a 4 × 6 inch page at 203 dpi, one copy above y = 650
// and one below.
graphics::Image twice(const graphics::Image& symbol) {
    const int W = 812, H = 1218;
    bc::Page page = bc::compose(symbol, W, H, 100, 100);
    const bc::Page lower = bc::compose(symbol, W, H, 100, 700);
    for (int y = 650; y < H; ++y) std::copy_n(lower.image.row(y), W, page.image.row(y));
    return std::move(page.image);
}

bool above650(const vision::DetectedBarcode& b) { return (1 - b.boundingBox.minY) * 1218 < 650; }
bool below650(const vision::DetectedBarcode& b) { return (1 - b.boundingBox.maxY()) * 1218 > 650; }

} // namespace

// A symbol read along several scan directions is reported once, but the same
// content printed twice on a label (a code at each end of a shipping label)
// is two symbols, each with its own box: 1-D codes too, on which zxing
// aborts when it meets the same content twice in what it reads, and Data
// Matrix, of which it reads one per image.
TEST(BarcodeDetector, SameContentTwiceIsTwoSymbols) {
    test::TempDir dir;
    for (const bc::Symbol& s : bc::symbols()) {
        SCOPED_TRACE(s.name);
        auto symbol = bc::encode(s, dir.path());
        ASSERT_TRUE(symbol);
        auto found = vision::detectBarcodes(twice(*symbol));
        ASSERT_EQ(found.size(), 2u);
        for (const auto& b : found) {
            EXPECT_EQ(b.format, s.format);
            EXPECT_EQ(b.text, s.text);
        }
        EXPECT_EQ(std::count_if(found.begin(), found.end(), above650), 1);
        EXPECT_EQ(std::count_if(found.begin(), found.end(), below650), 1);
    }
}

// The same 1-D content twice in what is one part of the page for the
// reading: zxing aborts there when it tries harder. The
// detector survives it and still finds the code.
TEST(BarcodeDetector, SameLinearContentTwiceDoesNotTakeTheProcessDown) {
    test::TempDir dir;
    for (const bc::Symbol& s : {bc::symbols()[0], bc::symbols()[1]}) {
        SCOPED_TRACE(s.name);
        auto symbol = bc::encode(s, dir.path());
        ASSERT_TRUE(symbol);
        auto found = vision::detectBarcodes(bc::joinedTwice(*symbol));
        ASSERT_GE(found.size(), 1u);
        ASSERT_LE(found.size(), 2u);
        for (const auto& b : found) EXPECT_EQ(b.text, s.text);
    }
}
