#include <gtest/gtest.h>

#include "BrevantoPrintServer/conversion/RawLabelDrawing.h"
#include "BrevantoPrintServer/conversion/RawLabelRendering.h"
#include "BrevantoPrintServer/conversion/tests/LabelReading.h"
#include "platform/vision/BarcodeDetector.h"

namespace brevanto::server {
namespace {

using graphics::Image;
using Kind = RawLabel::Barcode::Kind;
using Text = RawLabel::TextElement;
using Barcode = RawLabel::BarcodeElement;
using Fill = RawLabel::FillElement;
using Box = RawLabel::BoxElement;

// Built member by member: g++ 12 at -O3 takes the aggregate's string for
// uninitialised.
RawLabel::Barcode sym(Kind kind, std::string name = {}) {
    RawLabel::Barcode b;
    b.kind = kind;
    b.name = std::move(name);
    return b;
}

Image render(std::int64_t w, std::int64_t h, std::vector<RawLabel::Element> elements) {
    auto image = renderRawLabelImage(w, h, elements);
    EXPECT_TRUE(image);
    return image ? std::move(*image) : Image();
}

std::uint8_t at(const Image& image, int x, int y) { return image.row(y)[x]; }

// The smallest rectangle holding every pixel darker than `below`: x0, y0, x1, y1 inclusive.
struct Ink {
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    bool none() const { return x1 < 0; }
};
Ink inkOf(const Image& image, int fromRow = 0, int toRow = -1, std::uint8_t below = 128) {
    Ink ink;
    if (toRow < 0) toRow = image.height - 1;
    for (int y = fromRow; y <= toRow; ++y)
        for (int x = 0; x < image.width; ++x)
            if (at(image, x, y) < below) {
                ink.x0 = std::min(ink.x0, x);
                ink.x1 = std::max(ink.x1, x);
                ink.y0 = std::min(ink.y0, y);
                ink.y1 = std::max(ink.y1, y);
            }
    return ink;
}

TEST(RawLabelImage, EmptyLabelIsOneWhiteDot) {
    const Image empty = render(0, -3, {Fill{5, 5, 50, 50}, Text{2, 2, "x", 30, 0}});
    EXPECT_EQ(empty.width, 1);
    EXPECT_EQ(empty.height, 1);
    EXPECT_EQ(at(empty, 0, 0), 255); // the elements lie outside it
}

TEST(RawLabelImage, FillCoversItsDotsExactly) {
    const Image image = render(100, 80, {Fill{10, 20, 30, 5}, Fill{60, 10, 0, 0}});
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const bool first = x >= 10 && x < 40 && y >= 20 && y < 25;
            // Width 0 is one dot; height 0 one dot too, the one above y.
            const bool thin = x == 60 && y == 9;
            EXPECT_EQ(at(image, x, y), first || thin ? 0 : 255) << x << "," << y;
        }
}

TEST(RawLabelImage, BoxOutlineIsCentredOnTheEdges) {
    const Image image = render(60, 60, {Box{10, 10, 30, 20, 2}, Box{50, 50, 5, 5, 0}});
    EXPECT_EQ(at(image, 9, 20), 0);   // left edge, thickness 2 from 9 to 11
    EXPECT_EQ(at(image, 10, 20), 0);
    EXPECT_EQ(at(image, 11, 20), 255);
    EXPECT_EQ(at(image, 25, 20), 255); // inside
    EXPECT_EQ(at(image, 25, 30), 0);   // bottom edge at row 30
    EXPECT_EQ(at(image, 25, 29), 0);
    // Thickness 0 strokes one unit wide: half of each neighbouring pixel.
    EXPECT_LT(at(image, 50, 52), 255);
    EXPECT_GT(at(image, 50, 52), 0);
}

TEST(RawLabelImage, TextHangsFromItsOriginAtLeastSixUnitsHigh) {
    const Image four = render(200, 100, {Text{20, 30, "HHH", 4, 0}});
    const Image six = render(200, 100, {Text{20, 30, "HHH", 6, 0}});
    EXPECT_EQ(four, six);

    const Image big = render(300, 200, {Text{20, 30, "HHH", 60, 0}});
    const Ink ink = inkOf(big);
    ASSERT_FALSE(ink.none());
    EXPECT_NEAR(ink.x0, 20, 8);
    // The ascent touches the origin: capitals start a little below it and
    // end above origin + size.
    EXPECT_GE(ink.y0, 30);
    EXPECT_LE(ink.y0, 30 + 60 / 4);
    EXPECT_LT(ink.y1, 30 + 60);

    // Turned 90° clockwise the line runs down from the origin, to its left.
    const Image turned = render(300, 300, {Text{150, 20, "HHHHH", 40, 90}});
    const Ink t = inkOf(turned);
    EXPECT_LE(t.x1, 150);
    EXPECT_GE(t.y0, 20);
    EXPECT_GT(t.y1 - t.y0, t.x1 - t.x0);
}

TEST(RawLabelImage, PlaceholderBoxForSymbolsWithoutAnImage) {
    struct Case { Kind kind; std::string data; std::int64_t module; int width; };
    for (const auto& c : {Case{Kind::ean13, "5901234123457", 2, 208}, Case{Kind::other, "12345", 2, 120},
                          Case{Kind::code93, "AB", 1, 120}}) {
        const Image image = render(400, 100, {Barcode{10, 10, sym(c.kind, "X"), c.data, 5, c.module, 90, true}});
        // Not rotated; at least 20 high; the stroke straddles each edge.
        const Ink ink = inkOf(image, 0, -1, 250);
        EXPECT_EQ(ink.x0, 9) << c.data;
        EXPECT_EQ(ink.x1, 10 + c.width) << c.data;
        EXPECT_EQ(ink.y0, 9) << c.data;
        EXPECT_EQ(ink.y1, 30) << c.data;
        // The data is written inside.
        EXPECT_FALSE(inkOf(image, 12, 28, 128).none()) << c.data;
    }
}

TEST(RawLabelImage, Code128ReadsBackAtAnyTurnWithItsLineUnderneath) {
    for (std::int64_t rotation : {0, 90, 180, 270}) {
        const Image image = render(1000, 1000, {Barcode{500, 500, sym(Kind::code128), "BREVANTO-42", 80, 2, rotation, false}});
        EXPECT_EQ(test::zbarRead(image), std::vector<std::string>{"CODE-128:BREVANTO-42"}) << rotation;
    }
    // Bars exactly `module` dots wide and `height` high: the symbol spans
    // whole modules from the origin.
    const Image plain = render(600, 200, {Barcode{20, 10, sym(Kind::code128), "12345", 60, 3, 0, false}});
    const Ink bars = inkOf(plain);
    EXPECT_EQ(bars.x0, 20);
    EXPECT_EQ(bars.y0, 10);
    EXPECT_EQ(bars.y1, 69);
    EXPECT_EQ((bars.x1 - bars.x0 + 1) % 3, 0);

    const Image withLine = render(600, 200, {Barcode{20, 10, sym(Kind::code128), "12345", 60, 3, 0, true}});
    const Ink line = inkOf(withLine, 70);
    ASSERT_FALSE(line.none());
    EXPECT_LE(line.y1, 70 + 20 + 6); // baseline 20 below the bars (a digit may dip a little)
    EXPECT_GE(line.y1, 70 + 20 - 2);
    EXPECT_EQ(test::zbarRead(withLine), std::vector<std::string>{"CODE-128:12345"});
}

TEST(RawLabelImage, QRCellsAreAtLeastTwoDotsAndCarryNoText) {
    auto qr = makeMatrixBarcodeImage(graphics::BarcodeKind::qr, "hello", 1, {'M'});
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->width, 42); // version 1: 21 cells of 2
    const Image image = render(300, 300, {Barcode{50, 50, sym(Kind::qr), "QA,hello", 0, 4, 0, true}});
    const Ink ink = inkOf(image);
    EXPECT_EQ(ink.x0, 50);
    EXPECT_EQ(ink.y0, 50);
    EXPECT_EQ(ink.y1 - ink.y0, ink.x1 - ink.x0); // square, nothing written under it
    EXPECT_EQ(test::zbarRead(image), std::vector<std::string>{"QR-Code:QA,hello"});
}

TEST(RawLabelImage, Code39ByItsOwnTable) {
    auto small = makeCode39Image("ab$", 2, 5);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 160); // *AB-*: 5 × 16 modules × 2
    EXPECT_EQ(small->height, 10);
    const Image image = render(500, 200, {Barcode{40, 40, sym(Kind::code39), "ab$", 80, 3, 0, false}});
    EXPECT_EQ(test::zbarRead(image), std::vector<std::string>{"CODE-39:AB-"});
    const Image words = render(900, 200, {Barcode{40, 40, sym(Kind::code39), "LOT 42.A-7", 80, 2, 0, true}});
    EXPECT_EQ(test::zbarRead(words), std::vector<std::string>{"CODE-39:LOT 42.A-7"});
}

TEST(RawLabelImage, StackedAndMatrixSymbolsReadBack) {
    // zxing misses a small Aztec symbol on a large page (it reads the page
    // scaled down), so that one gets a page of its own size.
    struct Case { Kind kind; const char* format; std::int64_t side; };
    for (const auto& c : {Case{Kind::pdf417, "PDF417", 800}, Case{Kind::aztec, "Aztec", 200}}) {
        const Image image =
            render(c.side, c.side, {Barcode{60, 60, sym(c.kind), "Brevanto label 0042", 90, 3, 0, false}});
        const auto found = vision::detectBarcodes(image);
        ASSERT_EQ(found.size(), 1u) << c.format;
        EXPECT_EQ(found[0].format, c.format);
        EXPECT_EQ(found[0].text, "Brevanto label 0042");
    }
}

TEST(RawLabelImage, OutsizeLabelsAndSymbolsAreRefusedNotAllocated) {
    EXPECT_FALSE(renderRawLabelImage(99'999'999, 1218, {}));
    EXPECT_FALSE(renderRawLabelImage(32'000, 32'000, {})); // sides fit, the area does not
    EXPECT_FALSE(renderRawLabelImage(INT64_MAX, INT64_MAX, {}));
    // Absurd element values are clamped or skipped; the label still renders.
    const Image image = render(100, 100, {Fill{INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX},
                                          Box{INT64_MAX, 0, INT64_MAX, INT64_MAX, INT64_MAX},
                                          Text{0, 0, "x", INT64_MAX, INT64_MIN},
                                          Barcode{0, 0, sym(Kind::code128), "1", INT64_MAX, INT64_MAX, 7, true},
                                          Barcode{5, 5, sym(Kind::qr), std::string(9000, 'x'), 1, 1, 0, false}});
    EXPECT_EQ(image.width, 100);
    EXPECT_FALSE(makeLinearBarcodeImage(graphics::BarcodeKind::code128, "1", INT64_MAX, 10));
    EXPECT_FALSE(makeCode39Image(std::string(100'000, 'A'), 1, 10));
}

TEST(RawLabelRendering, InterpretsRescalesAndReportsWhatFailed) {
    auto image = renderRawLabel("ZPL", "^FO10,10^GB100,50,50^FS", {203, 203}, Resolution{300, 300});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 1200);
    EXPECT_EQ(image->height, 1800);
    EXPECT_EQ(inkOf(*image).x1, 15 + 148 - 1); // 10 → 15, 100 → 148
    EXPECT_EQ(renderRawLabel("DPL", "x", {}, {}).error(), RawLabelFailure::noInterpreter);
    EXPECT_EQ(renderRawLabel("TSPL", "CLS", {}, {}).error(), RawLabelFailure::noLabel);
    EXPECT_EQ(renderRawLabel("ZPL", "^PW99999999^FDx", {}, {}).error(), RawLabelFailure::noBitmap);
}

} // namespace
} // namespace brevanto::server
