/*
 * Checks the packed one-bit page image: eight dots to a byte, the leftmost dot in bit 7, each row
 * padded to a whole byte. Expected values are raw bytes where the layout itself matters, and a
 * slow dot-by-dot model where the transforms must hold for many widths. Bits after the last dot
 * are ignored when a transform redraws a page and come out clear, whereas grouping pages into runs
 * compares the stored bytes and so does tell them apart. The last tests cover that grouping, which
 * folds equal neighbours into one page with a count.
 */
#include <gtest/gtest.h>

#include <random>

#include "BrevantoPrinting/core/PrintImage.h"
#include "BrevantoPrinting/core/PrinterOptions.h"

using brevanto::printing::PrinterOptions;
using brevanto::printing::PrintImage;
using brevanto::printing::PrintRun;

namespace {

// Takes the bytes as given, with no check against the size, so that tests can build pages whose
// bitmap is too short or has padding bits set.
PrintImage page(std::int64_t w, std::int64_t h, std::vector<std::uint8_t> bytes) { return PrintImage{w, h, std::move(bytes)}; }

PrinterOptions options(std::string orientation, bool mirror, bool invert) {
    PrinterOptions o;
    o.orientation = std::move(orientation);
    o.mirror = mirror;
    o.invert = invert;
    return o;
}

} // namespace

TEST(PrintImage, SizesAndBlankPages) {
    // Ten dots need two bytes, so three rows take 6 bytes.
    EXPECT_EQ(PrintImage::blank(10, 3).bitmap.size(), 6u);
    EXPECT_EQ(PrintImage::blank(8, 2).bytesPerRow(), 1);
    EXPECT_EQ(PrintImage::blank(9, 2).bytesPerRow(), 2);
    EXPECT_TRUE(PrintImage::blank(0, 5).bitmap.empty());
    // A negative width must give a consistent page too, not a huge allocation.
    EXPECT_TRUE(PrintImage::blank(-3, 5).hasExpectedSize());
    PrintImage p = PrintImage::blank(10, 2);
    p.setDot(9, 1);
    // Dot 9 of row 1 lies in the row's second byte, index 1 * 2 + 9 / 8 = 3, at bit 7 - 9 % 8 = 6,
    // which is 0x40.
    EXPECT_EQ(p.bitmap, (std::vector<std::uint8_t>{0, 0, 0, 0x40}));
    EXPECT_TRUE(p.dot(9, 1));
    EXPECT_FALSE(p.dot(10, 1)); // past the last dot
}

TEST(PrintImage, TenDotRowFlipsAndInversions) {
    const PrintImage black = page(10, 1, {0xFF, 0xC0});
    const PrintImage white = page(10, 1, {0x00, 0x00});
    EXPECT_EQ(PrintImage::transformed(black, false, false, true).bitmap, white.bitmap);
    EXPECT_EQ(PrintImage::transformed(black, false, true, false).bitmap, black.bitmap);
    // The bits after the last dot stay clear when inverting.
    EXPECT_EQ(PrintImage::transformed(white, false, false, true).bitmap, black.bitmap);
    // The source's padding bits are never read.
    EXPECT_EQ(PrintImage::transformed(page(10, 1, {0x00, 0x3F}), false, true, false).bitmap, white.bitmap);
}

TEST(PrintImage, MirrorMovesDotsAcrossBytes) {
    PrintImage p = PrintImage::blank(10, 1);
    p.setDot(0, 0);
    p.setDot(2, 0);
    // With width 10 a dot at x moves to 9 - x, so 0 goes to 9 and 2 goes to 7. Reversing whole
    // bytes would be wrong here, because the six padding bits would end up in front.
    PrintImage m = PrintImage::transformed(p, false, true, false);
    EXPECT_TRUE(m.dot(9, 0));
    EXPECT_TRUE(m.dot(7, 0));
    EXPECT_EQ(m.bitmap, (std::vector<std::uint8_t>{0x01, 0x40}));
}

TEST(PrintImage, HalfTurnOfOneDotColumnReversesRowsAndKeepsBit7) {
    // With a single column the mirror has nothing to move: bit 7 must stay bit 7, and only the row
    // order changes, taking 0x80 from the first row to the last.
    const PrintImage p = page(1, 3, {0x80, 0x00, 0x00});
    PrintImage t = PrintImage::transformed(p, true, true, false);
    EXPECT_EQ(t.bitmap, (std::vector<std::uint8_t>{0x00, 0x00, 0x80}));
}

TEST(PrintImage, ShortBitmapGivesWhitePageOfSameSize) {
    // Two rows of 16 dots need 4 bytes and only 3 are there. The result is blank even with invert
    // set, so a damaged page never turns into a solid black one. Rotation still swaps the sides,
    // giving 2 by 16.
    const PrintImage shortPage = page(16, 2, {0xFF, 0xFF, 0xFF});
    PrintImage t = PrintImage::transformed(shortPage, false, false, true);
    EXPECT_EQ(t, PrintImage::blank(16, 2));
    EXPECT_EQ(PrintImage::rotatedClockwise(shortPage), PrintImage::blank(2, 16));
}

TEST(PrintImage, PreparedFollowsOrientationMirrorAndInvert) {
    // A 2 × 2 page with only the top-left dot black.
    const PrintImage p = page(2, 2, {0x80, 0x00});
    // A half turn reverses both rows and columns. Mirror reverses the columns once more, so
    // "Flipped" with mirror leaves only the rows reversed. Inversion touches the two used bits of
    // each row: 0x80 becomes 0x40 and 0x00 becomes 0xC0.
    struct Case {
        const char* orientation;
        bool mirror, invert;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"Normal", false, false, {0x80, 0x00}},
        {"Flipped", false, false, {0x00, 0x40}}, // half turn: bottom right
        {"Flipped", true, false, {0x00, 0x80}},  // rows flipped only: bottom left
        {"Normal", true, false, {0x40, 0x00}},   // mirror: top right
        {"Normal", false, true, {0x40, 0xC0}},   // negative
        {"flipped", false, false, {0x80, 0x00}}, // lower case is not "Flipped"
        {"flipped", true, true, {0x80, 0xC0}},   // only mirrored and inverted
        {"Flipped", true, true, {0xC0, 0x40}},  // rows flipped, then negative
    };
    for (const Case& c : cases) {
        PrintImage r = PrintImage::prepared(p, options(c.orientation, c.mirror, c.invert));
        EXPECT_EQ(r.bitmap, c.expected) << c.orientation << " mirror " << c.mirror << " invert " << c.invert;
        EXPECT_EQ(r.width, 2);
        EXPECT_EQ(r.height, 2);
    }
}

// With nothing to change, prepared hands the page back before any size check matters, so one byte
// out of the four needed survives, where transformed would give a blank page.
TEST(PrintImage, PreparedWithoutWishesReturnsSameBytesEvenWhenShort) {
    const PrintImage shortPage = page(16, 2, {0x12});
    EXPECT_EQ(PrintImage::prepared(shortPage, options("Normal", false, false)), shortPage);
}

TEST(PrintImage, TransformsMatchTheDotByDotDefinition) {
    // Every width from 1 to 40 (each count of unused bits), random dots, and
    // random bits after the last dot, which must neither be read nor written.
    std::mt19937 random(18);
    for (std::int64_t width = 1; width <= 40; ++width) {
        PrintImage p = PrintImage::blank(width, 3);
        // Fills whole bytes, padding included; the cast keeps the low eight bits of each random
        // number.
        for (auto& b : p.bitmap) b = static_cast<std::uint8_t>(random());
        for (int mode = 0; mode < 8; ++mode) {
            // The three low bits of mode stand for the three switches, so 0 to 7 covers each
            // combination; mode 5, for example, reverses rows and inverts.
            const bool rows = mode & 1, columns = mode & 2, invert = mode & 4;
            const PrintImage t = PrintImage::transformed(p, rows, columns, invert);
            PrintImage expected = PrintImage::blank(width, 3);
            // Each target dot fetches its source dot, and comparing with invert by != acts as an
            // exclusive or. Starting from a blank page keeps the expected padding clear, so the
            // comparison below also catches stray bits.
            for (std::int64_t y = 0; y < 3; ++y)
                for (std::int64_t x = 0; x < width; ++x)
                    expected.setDot(x, y, p.dot(columns ? width - 1 - x : x, rows ? 2 - y : y) != invert);
            EXPECT_EQ(t, expected) << "width " << width << " mode " << mode;
        }
    }
}

TEST(PrintImage, RotateClockwise) {
    PrintImage p = PrintImage::blank(16, 2);
    p.setDot(0, 0);
    // A clockwise turn sends (x, y) to (height - 1 - y, x). The top-left dot of a page two rows
    // high therefore lands at (1, 0), which is 0x40 in the first byte.
    PrintImage r = PrintImage::rotatedClockwise(p);
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 16);
    EXPECT_EQ(r.bytesPerRow(), 1);
    ASSERT_TRUE(r.hasExpectedSize());
    EXPECT_TRUE(r.dot(1, 0));
    EXPECT_EQ(r.bitmap[0], 0x40);

    // An asymmetric page: four quarter turns give the page back; every dot
    // lands where the turn puts it.
    PrintImage a = PrintImage::blank(11, 5);
    const std::pair<int, int> dots[] = {{0, 0}, {10, 0}, {3, 4}, {7, 2}, {10, 4}};
    for (auto [x, y] : dots) a.setDot(x, y);
    PrintImage once = PrintImage::rotatedClockwise(a);
    ASSERT_EQ(once.width, 5);
    ASSERT_EQ(once.height, 11);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 11; ++x) EXPECT_EQ(once.dot(4 - y, x), a.dot(x, y)) << x << "," << y;
    // Padding bits of the rotated rows stay clear.
    for (std::int64_t y = 0; y < once.height; ++y) EXPECT_EQ(once.bitmap[static_cast<std::size_t>(y)] & 0x07, 0);
    PrintImage four = a;
    for (int i = 0; i < 4; ++i) four = PrintImage::rotatedClockwise(four);
    EXPECT_EQ(four, a);
}

TEST(PrintImage, EmptyPagesPassThroughUnchanged) {
    // A page without dots comes back as it is, stray bytes included, and rotation does not even
    // swap its sides.
    for (const PrintImage& p : {page(0, 4, {1, 2, 3}), page(4, 0, {}), page(0, 0, {})}) {
        EXPECT_EQ(PrintImage::transformed(p, true, true, true), p);
        EXPECT_EQ(PrintImage::prepared(p, options("Flipped", true, true)), p);
        EXPECT_EQ(PrintImage::rotatedClockwise(p), p);
    }
}

// Runs keep the printing order: a, a, b, a must stay three runs, since joining the last a to the
// first two would print b in the wrong place.
TEST(PrintRun, GroupsOnlyNeighbours) {
    const PrintImage a = page(8, 1, {0xF0});
    const PrintImage b = page(8, 1, {0x0F});
    EXPECT_TRUE(PrintRun::runs({}).empty());
    auto five = PrintRun::runs({a, a, a, a, a});
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0].count, 5);
    EXPECT_EQ(PrintRun::runs({a, a, b, a}),
              (std::vector<PrintRun>{{a, 2}, {b, 1}, {a, 1}}));
}

TEST(PrintRun, PagesDifferingInPaddingBitsDoNotMerge) {
    const PrintImage a = page(10, 1, {0xFF, 0xC0});
    // 0xC0 and 0xC1 differ only in bit 0, far beyond dot 9, so both pages print alike and still
    // count as different.
    const PrintImage b = page(10, 1, {0xFF, 0xC1});
    EXPECT_EQ(PrintRun::runs({a, b}).size(), 2u);
    // Nor do pages of the same bytes but another size.
    EXPECT_EQ(PrintRun::runs({page(8, 2, {1, 2}), page(16, 1, {1, 2})}).size(), 2u);
}
