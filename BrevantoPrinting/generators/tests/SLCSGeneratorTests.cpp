/*
 * Checks that SLCS jobs state the page size in dots, keep the settings in range and carry the
 * bitmap unchanged. Each run of equal pages becomes a block of its own, from ESC @ to a P line
 * with the quantity. The decoder reads such blocks back to pages and counts, which the round trip
 * compares with its input.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/SLCSGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string slcs(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(SLCSGenerator{}, pages, o);
}

std::vector<PrintRun> decodeSLCS(std::string_view bytes, const PrinterOptions& o) {
    std::vector<PrintRun> runs;
    JobReader r(bytes);
    while (!r.atEnd()) {
        r.expect("\x1B@\r\nSW");
        const auto width = r.number();
        r.expect("\r\nSL");
        const auto length = r.number();
        r.expect("\r\nSD");
        r.number();
        r.expect("\r\n");
        // SP is missing when no speed is set, so its absence is not an error.
        if (r.skip("SP")) r.until("\r\n");
        r.expect("GW");
        r.position(o, ",");
        PrintImage page = r.graphic(",", ",", false);
        // SW and SL give the page's exact size.
        EXPECT_EQ(page.bytesPerRow(), (width + 7) / 8);
        EXPECT_EQ(page.height, length);
        // GW counts bytes per row, 2 for a page of 10 dots, so the exact width has to be taken
        // from SW.
        page.width = width;
        r.expect("\r\nP");
        const auto count = r.number();
        r.expect("\r\n");
        runs.push_back({std::move(page), count});
        if (::testing::Test::HasFailure()) break;
    }
    return runs;
}

} // namespace

TEST(SLCSGenerator, JobByteForByte) {
    PrinterOptions o;
    o.density = 25;
    o.speed = 3;
    o.offsetX = -5;
    o.offsetY = 6;
    const PrintImage page{10, 1, {0xFF, 0xC0}};
    // Density 25 is held to 20, and three equal pages share one graphic with P3.
    EXPECT_EQ(slcs({page, page, page}, o),
              "\x1B@\r\nSW10\r\nSL1\r\nSD20\r\nSP3\r\nGW-5,6,2,1,\xFF\xC0\r\nP3\r\n");
    EXPECT_EQ(slcs({}), "");
}

TEST(SLCSGenerator, SizesAndSettings) {
    const std::string s = slcs({filled(812, 1218, 0)});
    const std::string head = "\x1B@\r\nSW812\r\nSL1218\r\nSD0\r\nGW0,0,102,1218,";
    ASSERT_TRUE(s.starts_with(head));
    // 812 dots need 102 bytes a row, the last one half used: 102 × 1218 = 124236.
    EXPECT_EQ(s.size(), head.size() + 124236 + std::string("\r\nP1\r\n").size());
    PrinterOptions o;
    o.density = -1;
    o.speed = 0;
    const std::string t = slcs({filled(8, 1, 1), filled(8, 1, 2)}, o);
    EXPECT_NE(t.find("\r\nSD0\r\n"), std::string::npos);
    EXPECT_EQ(t.find("SP"), std::string::npos);
    EXPECT_EQ(count(t, "\x1B@\r\n"), 2);
}

TEST(SLCSGenerator, RoundTripGivesBackEveryDot) {
    const auto pages = roundTripPages();
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        expectSamePages(decodeSLCS(slcs(pages, o), o), pages, o, true, {3, 1, 1});
    }
}
