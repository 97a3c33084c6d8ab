/*
 * Checks Star Line jobs, which have no quantity: each copy is a full raster block between the same
 * enter and leave sequences. Rows go out one by one with a length in bytes, and neither the width
 * in dots nor the number of rows is stated. The decoder therefore needs the width from its caller,
 * and groups equal pages into runs again before they are compared.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/StarLineGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string star(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(StarLineGenerator{}, pages, o);
}

// The length of 14 is needed to keep the closing NUL, at which a plain literal would end.
const std::string enter("\x1B*rR\x1B*rA\x1B*rP0\x00", 14);
const std::string leave("\x1B*rB\x1B" "d\x03", 7);

std::vector<PrintRun> decodeStar(std::string_view bytes, std::int64_t width) {
    std::vector<PrintImage> pages;
    JobReader r(bytes);
    while (!r.atEnd() && !::testing::Test::HasFailure()) {
        r.expect(enter);
        std::string rows;
        while (r.skip("b")) {
            // The row length is two bytes, low byte first: 48 00 is 72 bytes, or 576 dots.
            const std::string_view n = r.take(2);
            const auto b = static_cast<std::uint8_t>(n[0]) | static_cast<std::size_t>(static_cast<std::uint8_t>(n[1])) << 8;
            EXPECT_EQ(static_cast<std::int64_t>(b), (width + 7) / 8);
            rows += r.take(b);
        }
        r.expect(leave);
        const std::int64_t bpr = (width + 7) / 8;
        // The number of rows follows from the bytes collected, so all rows must have the length
        // checked above.
        pages.push_back(pageFromRows(width, static_cast<std::int64_t>(rows.size()) / bpr, rows, false));
    }
    return PrintRun::runs(pages);
}

} // namespace

TEST(StarLineGenerator, JobByteForByte) {
    const std::string s = star({filled(576, 2, 0x0F)});
    EXPECT_EQ(s, enter + "\x62\x48" + std::string(1, '\0') + std::string(72, '\x0F') + "\x62\x48" + std::string(1, '\0') +
                     std::string(72, '\x0F') + leave);
    EXPECT_EQ(star({}), "");
    // Three copies repeat the block.
    EXPECT_EQ(star(std::vector<PrintImage>(3, filled(8, 1, 0x81))),
              enter + std::string("b\x01\x00\x81", 4) + leave + enter + std::string("b\x01\x00\x81", 4) + leave + enter +
                  std::string("b\x01\x00\x81", 4) + leave);
    // One byte a row more than the two-byte length can hold, which ends at 65535.
    auto r = StarLineGenerator{}.generate({PrintImage{65536 * 8, 1, std::vector<std::uint8_t>(65536)}}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, GeneratorErrorCode::pageTooLarge);
}

TEST(StarLineGenerator, HorizontalOffsetShiftsThePage) {
    PrintImage page = PrintImage::blank(24, 1);
    page.setDot(0, 0);
    page.setDot(23, 0);
    // Dot 0 moves to 10, which is bit 0x20 of the second byte; dot 23 would land on 33 and is
    // dropped, as the page keeps its width.
    const PrintImage right = StarLineGenerator::shifted(page, 10);
    EXPECT_TRUE(right.dot(10, 0));
    for (std::int64_t x = 0; x < 10; ++x) EXPECT_FALSE(right.dot(x, 0)) << x;
    EXPECT_EQ(right.bitmap, (std::vector<std::uint8_t>{0x00, 0x20, 0x00}));
    EXPECT_EQ(StarLineGenerator::shifted(filled(16, 1, 0x81), -8).bitmap, (std::vector<std::uint8_t>{0x81, 0x00}));
    EXPECT_EQ(StarLineGenerator::shifted(page, 24), PrintImage::blank(24, 1));
    // INT64_MIN has no positive counterpart in 64 bits, so it can't simply be negated to get a
    // distance.
    EXPECT_EQ(StarLineGenerator::shifted(page, INT64_MIN), PrintImage::blank(24, 1));
    EXPECT_EQ(StarLineGenerator::shifted(page, 0), page);
    PrinterOptions o;
    o.offsetX = -8;
    EXPECT_EQ(star({filled(16, 1, 0x81)}, o), enter + std::string("b\x02\x00\x81\x00", 5) + leave);
}

TEST(StarLineGenerator, RoundTripGivesBackEveryDot) {
    // The decoder is given one width for the whole job, so the pages here must all be 603 dots
    // wide. The runs expected are 3, 1 and 1: the last label is not joined to the first three.
    const std::vector<PrintImage> pages = {label(), label(), label(), filled(603, 120, 0x5A), label()};
    for (PrinterOptions o : roundTripOptions()) {
        o.offsetX = 0;  // the shift drops dots; its own test shows it
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        expectSamePages(decodeStar(star(pages, o), 603), pages, o, true, {3, 1, 1});
    }
}
