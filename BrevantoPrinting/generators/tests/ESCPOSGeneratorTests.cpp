/*
 * Checks two ways of sending pages to an ESC/POS printer: as one raster block per page, and as
 * bands of 8 rows with one byte per column. Neither job carries a quantity, so copies are sent in
 * full and the decoders merge equal neighbours again before comparing. The jobs also leave out a
 * size that each decoder then needs from its caller: the exact width for raster, the height for
 * bands. Byte counts, 16-bit limits and the order of preparation steps are tested with small
 * worked pages.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/ESCPOSGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string raster(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(ESCPOSGenerator{}, pages, o);
}

std::string bitImage(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(ESCBitImageGenerator{}, pages, o);
}

// Low byte first: 2C 01 is 0x2C + 0x01 × 256 = 300. The casts to uint8_t come before widening
// because char may be signed, and a byte such as 0xFC would turn negative.
std::int64_t u16(std::string_view two) {
    return static_cast<std::uint8_t>(two[0]) | static_cast<std::int64_t>(static_cast<std::uint8_t>(two[1])) << 8;
}

std::vector<PrintRun> decodeRaster(std::string_view bytes, std::int64_t width) {
    std::vector<PrintImage> pages;
    JobReader r(bytes);
    r.expect("\x1B@");
    while (!r.atEnd() && !::testing::Test::HasFailure()) {
        // The explicit length keeps the NUL at the end of the command, which a view made from the
        // bare literal would drop.
        r.expect(std::string_view("\x1Dv0\x00", 4));
        const auto b = u16(r.take(2)), h = u16(r.take(2));
        EXPECT_EQ(b, (width + 7) / 8);
        // The job gives bytes per row, not dots, so `width` tells how many dots of the last byte
        // belong to the page.
        pages.push_back(pageFromRows(width, h, r.take(static_cast<std::size_t>(b * h)), false));
        // The literal is split after 1B because d is a hex digit and would be read as part of the
        // escape. The same goes for the digits 2 and 3 in the bit image commands.
        r.expect(std::string_view("\x1B" "d\x03\x1DV\x42\x00", 7));
    }
    return PrintRun::runs(pages);
}

// Bands back into a page as wide as the columns sent.
std::vector<PrintRun> decodeBitImage(std::string_view bytes, std::int64_t height) {
    std::vector<PrintImage> pages;
    JobReader r(bytes);
    r.expect("\x1B@");
    while (!r.atEnd() && !::testing::Test::HasFailure()) {
        // Reads jobs with a line spacing of 8, the value for 203 dpi or for no resolution; options
        // that give another spacing fail here.
        r.expect("\x1B" "3\x08");
        PrintImage page;
        for (std::int64_t top = 0; top < height; top += 8) {
            r.expect("\x1B*");
            r.take(1);
            const auto columns = u16(r.take(2));
            // The first band decides the page width, as the column count appears in the band
            // headers alone.
            if (top == 0) page = PrintImage::blank(columns, height);
            const std::string_view band = r.take(static_cast<std::size_t>(columns));
            // Each byte is a column of 8 dots, with bit 7 on top. In the last band the bits below
            // the page must be 0.
            for (std::int64_t x = 0; x < columns; ++x)
                for (int j = 0; j < 8; ++j)
                    if (static_cast<std::uint8_t>(band[static_cast<std::size_t>(x)]) & (0x80 >> j)) {
                        EXPECT_LT(top + j, height) << "a dot below the page";
                        page.setDot(x, top + j);
                    }
            r.expect("\n");
        }
        r.expect("\x1B" "2\x1BJ\x60\x1Bm");
        pages.push_back(std::move(page));
    }
    return PrintRun::runs(pages);
}

} // namespace

TEST(ESCPOSGenerator, RasterJobByteForByte) {
    const PrintImage page = filled(576, 100, 0x3C);
    const std::string s = raster({page});
    EXPECT_EQ(s.substr(0, 10), std::string("\x1B@\x1Dv0\x00\x48\x00\x64\x00", 10));
    // 2 bytes of reset, 4 of command and 4 of counts come first, then 72 × 100 data bytes, then 7
    // bytes that end the page.
    EXPECT_EQ(s.size(), 10u + 72 * 100 + 7);
    EXPECT_EQ(s.substr(10 + 7200), std::string("\x1B" "d\x03\x1DV\x42\x00", 7));
    EXPECT_EQ(raster({}), "\x1B@");
    // A wide, long page splits its counts into low and high bytes.
    EXPECT_EQ(raster({filled(2100, 300, 0)}).substr(2, 8), std::string("\x1Dv0\x00\x07\x01\x2C\x01", 8));
    // Two copies are the whole page twice.
    const std::string two = raster({filled(8, 1, 0x81), filled(8, 1, 0x81)});
    EXPECT_EQ(two, std::string("\x1B@", 2) + std::string("\x1Dv0\x00\x01\x00\x01\x00\x81\x1B" "d\x03\x1DV\x42\x00", 16) +
                       std::string("\x1Dv0\x00\x01\x00\x01\x00\x81\x1B" "d\x03\x1DV\x42\x00", 16));
    // Counts that would wrap are refused.
    auto r = ESCPOSGenerator{}.generate({PrintImage{8, 65536, std::vector<std::uint8_t>(65536)}}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Page 1 could not be printed: at 8 × 65536 dots it is too large for the ESC/POS commands.");
    EXPECT_TRUE(ESCPOSGenerator{}.generate({PrintImage{8, 65535, std::vector<std::uint8_t>(65535)}}, {}));
}

TEST(ESCPOSGenerator, PreparationInvertsAndTurns) {
    PrinterOptions o;
    o.invert = true;
    EXPECT_EQ(raster({PrintImage{8, 1, {0x0F}}}, o).substr(10, 1), "\xF0");
    // Flipped and mirrored: upside down, not mirrored.
    o = {};
    o.orientation = "Flipped";
    o.mirror = true;
    // The half turn alone maps 80 01 onto itself, so the swapped rows come from the mirroring that
    // is applied as well.
    EXPECT_EQ(raster({PrintImage{8, 2, {0x80, 0x01}}}, o).substr(10, 2), "\x01\x80");
}

TEST(ESCBitImageGenerator, BandsDensityAndColumns) {
    // The spacing shrinks as the resolution grows and is kept within one byte and above zero,
    // hence 255 at 1 dpi and 1 at 10000 dpi.
    for (auto [dpi, n] : {std::pair<std::int64_t, int>{203, 8}, {180, 9}, {300, 5}, {1, 255}, {10000, 1}}) {
        PrinterOptions o;
        o.resolution = {dpi};
        EXPECT_EQ(ESCBitImageGenerator::lineSpacing(o), n) << dpi;
    }
    PrinterOptions o;
    o.resolution = {};
    EXPECT_EQ(ESCBitImageGenerator::lineSpacing(o), 8);
    // With two resolutions the second counts: 180 gives 9, where 300 would give 5.
    o.resolution = {300, 180};
    EXPECT_EQ(ESCBitImageGenerator::lineSpacing(o), 9);

    // 300 rows: 38 bands, the last with 4 real rows.
    const std::string s = bitImage({filled(8, 300, 0xFF)});
    EXPECT_EQ(count(s, "\x1B*"), 38);
    // Before the 7 closing bytes stand the last column byte and its newline. Rows 296 to 299 fill
    // the top four bits, so the byte is F0.
    EXPECT_EQ(s.substr(s.size() - 7 - 2, 2), "\xF0\n");
    // Up to 252 columns use mode 0 and wider pages mode 1. Columns past 504 are cut off, so 600
    // dots send the count F8 01, which is 504.
    for (auto [width, head] : {std::pair<std::int64_t, std::string>{252, std::string("\x1B*\x00\xFC\x00", 5)},
                               {253, std::string("\x1B*\x01\xFD\x00", 5)}, {600, std::string("\x1B*\x01\xF8\x01", 5)}}) {
        const std::string job = bitImage({filled(width, 1, 0xFF)});
        EXPECT_EQ(job.substr(5, 5), head) << width;
        EXPECT_EQ(job.size(), 2u + 3 + 5 + static_cast<std::size_t>(std::min<std::int64_t>(width, 504)) + 1 + 7) << width;
    }
    // One band byte per column, the band's top row in the top bit.
    PrintImage p = PrintImage::blank(2, 3);
    p.setDot(0, 0);
    p.setDot(1, 2);
    // The dot at (0, 0) gives 80 for the first column; the one at (1, 2) gives 0x80 >> 2 = 20 for
    // the second.
    EXPECT_EQ(bitImage({p}), std::string("\x1B@\x1B" "3\x08\x1B*\x00\x02\x00\x80\x20\n\x1B" "2\x1BJ\x60\x1Bm", 20));
    EXPECT_EQ(bitImage({}), "\x1B@");
    EXPECT_EQ(count(bitImage({p, p}), "\x1B" "3\x08"), 2);
}

TEST(ESCPOSGenerator, RoundTripsGiveBackEveryDot) {
    const std::vector<PrintImage> pages = {label(), label(), label(), filled(603, 120, 0x5A), label()};
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        // 76 bytes a row could mean 601 to 608 dots, so the width of 603 has to be passed in.
        expectSamePages(decodeRaster(raster(pages, o), 603), pages, o, true, {3, 1, 1});
    }
    // The bit image carries at most 504 columns: a page that fits comes back whole.
    const PrintImage narrow = PrintImage::rotatedClockwise(labelPage(300, 480));
    const std::vector<PrintImage> narrowPages = {narrow, narrow, narrow, filled(480, 300, 0x5A), narrow};
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        expectSamePages(decodeBitImage(bitImage(narrowPages, o), 300), narrowPages, o, true, {3, 1, 1});
    }
}
