/*
 * Checks the job bytes of IPLGenerator, first against literal strings, then by decoding whole jobs
 * back into pages. decodeIPL walks a job in command order, rebuilds each quarter-turned graphic
 * column by column and turns it back. The round trip passes those runs to expectSamePages, which
 * prepares them again with the same options and compares them dot for dot.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/IPLGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string ipl(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(IPLGenerator{}, pages, o);
}

std::string number(std::int64_t v) {
    std::vector<std::uint8_t> out;
    IPLGenerator::appendNumber(out, v);
    return std::string(out.begin(), out.end());
}

std::string framed(std::string_view command) { return "\x02" + std::string(command) + "\x03"; }

// Reverses appendNumber. A first byte from 0x80 up holds the whole value, so 0x85 is 5; a lower
// one is 0x40 plus the count of 128s, and the second byte adds the rest: 0x41 0x80 is 1 * 128 + 0.
std::int64_t readNumber(JobReader& r) {
    const auto first = static_cast<std::uint8_t>(r.take(1)[0]);
    if (first >= 0x80) return first - 0x80;
    const auto second = static_cast<std::uint8_t>(r.take(1)[0]);
    EXPECT_GE(second, 0x80);
    return (first - 0x40) * 128 + (second - 0x80);
}

struct Graphic {
    PrintRun run;  // the page as it was before the quarter turn
    std::int64_t x = 0, y = 0;
};

std::vector<Graphic> decodeIPL(std::string_view bytes) {
    std::vector<Graphic> graphics;
    JobReader r(bytes);
    r.expect(std::string(64, '\0'));
    // A failed expect() does not move the reader, so a round with a failure ends the loop rather
    // than reading on out of step.
    while (!r.atEnd() && !::testing::Test::HasFailure()) {
        // The literal is split because a hex escape swallows the hex digits after it, and "C0"
        // would become part of it.
        r.expect(framed("R") + framed("\x1B" "C0"));
        if (r.skip("\x02\x0F" "d")) r.until("\x03");
        r.expect("\x02\x0FW");
        // W gives the height of the turned graphic, which is the page's width, and L its number of
        // columns: a 9 × 2 page sends W9 and L2.
        const auto h = r.number();
        r.expect("\x03\x02\x0FL");
        const auto w = r.number();
        r.expect("\x03" + framed("\x0FI2") + framed("\x1B" "E*,1\x18") + framed("\x1Bg0") + "\x02!");
        Graphic g;
        g.x = readNumber(r);
        g.y = readNumber(r);
        PrintImage turned = PrintImage::blank(w, h);
        for (std::int64_t c = 0; c < w; ++c) {
            r.expect("'");
            // Seven dots go in a byte, rounded up, so 9 dots take two bytes. Bit 7 stays set,
            // which keeps a data byte from equalling the closing quote.
            for (std::int64_t k = 0; k < (h + 6) / 7; ++k) {
                const auto b = static_cast<std::uint8_t>(r.take(1)[0]);
                EXPECT_TRUE(b & 0x80);
                for (int l = 0; l < 7; ++l)
                    if (b & (1 << l)) {
                        EXPECT_GE(h - 1 - (7 * k + l), 0) << "a dot below the graphic";
                        // Dots count from the bottom, lowest bit first: with h = 9, k = 1 and l =
                        // 1 the index is 8, which is row 0.
                        turned.setDot(c, h - 1 - (7 * k + l));
                    }
            }
            r.expect("\"");
        }
        r.expect("\x03" + framed("(") + "\x02\x1E");
        const auto count = r.number();
        r.expect("\x17\x0C\x03" + framed("\x1BP") + framed("F*") + framed("D0"));
        // Three more quarter turns give the page back.
        PrintImage page = PrintImage::rotatedClockwise(PrintImage::rotatedClockwise(PrintImage::rotatedClockwise(turned)));
        g.run = {std::move(page), count};
        graphics.push_back(std::move(g));
    }
    return graphics;
}

} // namespace

TEST(IPLGenerator, NumbersByteForByte) {
    EXPECT_EQ(number(5), "\x85");
    EXPECT_EQ(number(0), "\x80");
    EXPECT_EQ(number(-3), "\x80");
    EXPECT_EQ(number(127), "\xFF");
    EXPECT_EQ(number(128), "\x41\x80");
    EXPECT_EQ(number(8190), "\x7F\xFE");
    EXPECT_EQ(number(8191), "\x7F\xFF");
    EXPECT_EQ(number(9000), "\x7F\xFF");
    EXPECT_EQ(number(INT64_MAX), "\x7F\xFF");
}

TEST(IPLGenerator, JobByteForByte) {
    PrinterOptions o;
    o.density = 15;
    o.offsetX = 3;
    // 9 dots wide, 2 high; the left dot of the top row and the right dot of the bottom row black.
    PrintImage page = PrintImage::blank(9, 2);
    page.setDot(0, 0);
    page.setDot(8, 1);
    // Turned: 2 wide, 9 high. Column 0 is the bottom row read from the right
    // (its first dot, bit 0), column 1 the top row (its last dot, bit 1 of the second byte).
    const std::string graphic = std::string("\x02!\x83\x88", 4) + "'\x81\x80\"" + "'\x80\x82\"" + "\x03";
    EXPECT_EQ(ipl({page, page}, o), std::string(64, '\0') + framed("R") + framed("\x1B" "C0") + framed("\x0F" "d5") +
                                        framed("\x0FW9") + framed("\x0FL2") + framed("\x0FI2") +
                                        framed("\x1B" "E*,1\x18") + framed("\x1Bg0") + graphic + framed("(") +
                                        framed("\x1E" "2\x17\x0C") + framed("\x1BP") + framed("F*") + framed("D0"));
    EXPECT_EQ(ipl({}, o), std::string(64, '\0'));
}

TEST(IPLGenerator, SizesDarknessPositionAndQuantity) {
    // 16 wide, 10 high: W16, L10 and ten columns of three bytes.
    std::string s = ipl({filled(16, 10, 0)});
    EXPECT_NE(s.find(framed("\x0FW16") + framed("\x0FL10")), std::string::npos);
    EXPECT_EQ(count(s, "'\x80\x80\x80\""), 10);
    // The command carries the density less 10, with -10 as its floor; INT64_MIN must reach that
    // floor without wrapping round.
    for (auto [density, command] : {std::pair<std::int64_t, const char*>{25, "\x0F" "d10"}, {10, "\x0F" "d0"},
                                    {0, "\x0F" "d-10"}, {INT64_MIN, "\x0F" "d-10"}}) {
        PrinterOptions o;
        o.density = density;
        EXPECT_NE(ipl({filled(8, 1, 0)}, o).find(framed(command)), std::string::npos) << density;
    }
    PrinterOptions o;
    o.usePrinterSettings = true;
    EXPECT_EQ(ipl({filled(8, 1, 0)}, o).find("\x0F" "d"), std::string::npos);
    o = {};
    o.offsetY = -100;
    // The vertical position is offsetY + width - 1, here -100 + 100 - 1 = -1, which is sent as 0.
    // The quote at the end of the pattern proves that no further number byte follows.
    EXPECT_NE(ipl({filled(100, 1, 0)}, o).find("\x02!\x80\x80'"), std::string::npos);
    o.offsetY = INT64_MAX;
    o.offsetX = INT64_MIN;
    EXPECT_NE(ipl({filled(100, 1, 0)}, o).find("\x02!\x80\x7F\xFF'"), std::string::npos);
    // Four equal pages: one graphic and the quantity 4.
    s = ipl(std::vector<PrintImage>(4, filled(8, 3, 0x18)));
    EXPECT_EQ(count(s, "\x02!"), 1);
    EXPECT_NE(s.find(framed("\x1E" "4\x17\x0C")), std::string::npos);
    // Pages without dots are left out; one too wide for a position is refused.
    EXPECT_EQ(ipl({PrintImage{0, 4, {}}, PrintImage{4, 0, {}}}), std::string(64, '\0'));
    // 8192 is one more than the largest number two bytes can hold, and the page is refused rather
    // than cut down like an offset.
    auto r = IPLGenerator{}.generate({PrintImage{8192, 1, std::vector<std::uint8_t>(1024)}}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Page 1 could not be printed: at 8192 × 1 dots it is too large for the IPL commands.");
}

TEST(IPLGenerator, RoundTripGivesBackEveryDot) {
    const auto pages = roundTripPages();
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        std::vector<PrintRun> runs;
        for (auto& g : decodeIPL(ipl(pages, o))) {
            EXPECT_EQ(g.x, o.offsetX);
            // The position names the last row of the turned graphic. With offsetY 7 the 603-dot
            // label gives 609, a two-byte number, and the 120-dot one gives 126, a single byte.
            EXPECT_EQ(g.y, o.offsetY + g.run.image.width - 1);
            runs.push_back(std::move(g.run));
        }
        expectSamePages(runs, pages, o, true, {3, 1, 1});
    }
}
