/*
 * Checks CPCL jobs against literal text and by a round trip from pages to commands and back. Every
 * run of equal pages is a block of its own, from the "!" header to PRINT, with the copies in the
 * header and the dots as hex in an EG command. decodeCPCL reads block after block until the job
 * ends or an expectation fails, and takes the options too because it compares the offsets in EG
 * with them.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/CPCLGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string cpcl(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(CPCLGenerator{}, pages, o);
}

std::vector<PrintRun> decodeCPCL(std::string_view bytes, const PrinterOptions& o) {
    std::vector<PrintRun> runs;
    JobReader r(bytes);
    while (!r.atEnd()) {
        r.expect("! 0 ");
        r.number();
        r.expect(" ");
        r.number();
        r.expect(" ");
        const auto labelHeight = r.number();
        r.expect(" ");
        const auto count = r.number();
        r.expect("\r\n");
        // Both settings are left out of the block when they are 0, so the reader must accept a
        // block without them.
        if (r.skip("TONE ")) r.until("\r\n");
        if (r.skip("SPEED ")) r.until("\r\n");
        r.expect("EG ");
        const auto bpr = r.number();
        r.expect(" ");
        const auto height = r.number();
        // The label height stands in the header and again in EG, and the two must agree.
        EXPECT_EQ(height, labelHeight);
        r.expect(" ");
        EXPECT_EQ(r.number(), o.offsetX);
        r.expect(" ");
        EXPECT_EQ(r.number(), o.offsetY);
        r.expect(" ");
        const std::string data = fromHex(r.until("\r\n"));
        r.expect("PRINT\r\n");
        // EG gives the width in bytes, so a page comes back padded to a multiple of 8 dots.
        runs.push_back({pageFromRows(bpr * 8, height, data, false), count});
        if (::testing::Test::HasFailure()) break;
    }
    return runs;
}

} // namespace

TEST(CPCLGenerator, BlockByteForByte) {
    PrinterOptions o;
    o.density = -20;
    o.speed = 9;
    o.offsetX = 10;
    o.offsetY = -4;
    // 16 × 2, first row black, second white.
    const PrintImage page{16, 2, {0xFF, 0xFF, 0x00, 0x00}};
    // Speed 9 is lowered to 5, while the density and the negative offset go through as they are.
    // The 2 after EG is the 16 dots in bytes; the last 2 of the header is the copies.
    EXPECT_EQ(cpcl({page, page}, o), "! 0 203 203 2 2\r\nTONE -20\r\nSPEED 5\r\nEG 2 2 10 -4 FFFF0000\r\nPRINT\r\n");
    EXPECT_EQ(cpcl({}), "");
}

TEST(CPCLGenerator, HeaderAndSettings) {
    struct Case { std::vector<std::int64_t> resolution; const char* header; };
    // No resolution means 203 both ways, a single value serves for both, and 0 is raised to 1.
    for (const auto& c : std::initializer_list<Case>{{{}, "! 0 203 203 1 1\r\n"},
                                                      {{300}, "! 0 300 300 1 1\r\n"},
                                                      {{0, 0}, "! 0 1 1 1 1\r\n"},
                                                      {{203, 406}, "! 0 203 406 1 1\r\n"}}) {
        PrinterOptions o;
        o.resolution = c.resolution;
        EXPECT_TRUE(cpcl({filled(8, 1, 0)}, o).starts_with(c.header)) << c.header;
    }
    PrinterOptions o;
    o.density = 0;
    o.speed = 0;
    const std::string s = cpcl({filled(8, 1, 0)}, o);
    EXPECT_EQ(s.find("TONE"), std::string::npos);
    EXPECT_EQ(s.find("SPEED"), std::string::npos);
    o.speed = 3;
    EXPECT_NE(cpcl({filled(8, 1, 0)}, o).find("\r\nSPEED 3\r\n"), std::string::npos);
}

TEST(CPCLGenerator, PreparedPagesFormTheRuns) {
    // Inverted before grouping: two pages that are each other's negative do
    // not merge, two equal ones do.
    PrinterOptions o;
    o.invert = true;
    const std::string s = cpcl({filled(8, 1, 0x0F), filled(8, 1, 0x0F), filled(8, 1, 0xF0)}, o);
    EXPECT_NE(s.find("! 0 203 203 1 2\r\n"), std::string::npos);
    EXPECT_NE(s.find("EG 1 1 0 0 F0\r\n"), std::string::npos);
    EXPECT_NE(s.find("EG 1 1 0 0 0F\r\n"), std::string::npos);
    // A half turn of a 10-dot row with its first dot black moves it to dot 9.
    o = {};
    o.orientation = "Flipped";
    // Dot 9 is the second bit of the second byte, hence 0040. Turning the padded 16 dots instead
    // of the 10 would give 0001.
    EXPECT_NE(cpcl({PrintImage{10, 1, {0x80, 0x00}}}, o).find("EG 2 1 0 0 0040\r\n"), std::string::npos);
}

TEST(CPCLGenerator, RoundTripGivesBackEveryDot) {
    const auto pages = roundTripPages();
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        expectSamePages(decodeCPCL(cpcl(pages, o), o), pages, o, true, {3, 1, 1});
    }
}
