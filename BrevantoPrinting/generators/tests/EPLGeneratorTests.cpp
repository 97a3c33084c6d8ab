/*
 * Checks EPL jobs in two ways: against hand-worked bytes, and by a round trip in which a small
 * decoder turns a job back into pages with quantities. The decoder walks the commands in the order
 * they are sent, so a change of order in the generator fails here too. Consecutive equal pages
 * travel once with a print count, and one malformed page makes the whole job fail.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/EPLGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string epl(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(EPLGenerator{}, pages, o);
}

// The graphics of an EPL job, read back; a 0 bit is black unless `invert`.
std::vector<PrintRun> decodeEPL(std::string_view bytes, const PrinterOptions& o) {
    std::vector<PrintRun> runs;
    JobReader r(bytes);
    while (!r.atEnd()) {
        r.expect("\nN\r\n");
        r.expect(o.orientation == "Flipped" ? "ZB\r\n" : "ZT\r\n");
        r.expect("D");
        r.number();
        r.expect("\r\n");
        if (r.skip("S")) {
            r.number();
            r.expect("\r\n");
        }
        r.expect("GW");
        r.position(o, ",");
        PrintImage page = r.graphic(",", ",", !o.invert);
        r.expect("\r\nP");
        const auto count = r.number();
        r.expect("\r\n");
        runs.push_back({std::move(page), count});
        // A failed expectation does not end the loop by itself, and a reader out of step with the
        // job may never reach its end.
        if (::testing::Test::HasFailure()) break;
    }
    return runs;
}

} // namespace

TEST(EPLGenerator, JobByteForByte) {
    PrinterOptions o;
    o.density = 7;
    o.speed = 3;
    o.offsetX = -2;
    o.offsetY = 5;
    // 16 × 2: the first row black, the second white.
    const PrintImage page = PrintImage{16, 2, {0xFF, 0xFF, 0x00, 0x00}};
    // The offsets go into GW unchanged, then 2 bytes a row, 2 rows and the complemented data: FF
    // FF leaves as 00 00. The s suffix keeps the NUL bytes, where a plain literal would be cut
    // short.
    EXPECT_EQ(epl({page, page}, o), "\nN\r\nZT\r\nD7\r\nS3\r\nGW-2,5,2,2,\x00\x00\xFF\xFF\r\nP2\r\n"s);
    EXPECT_TRUE(epl({page}).starts_with("\x0A\x4E\x0D\x0A"));
    EXPECT_EQ(epl({}), "");
}

TEST(EPLGenerator, SettingsLines) {
    struct Case { std::int64_t density, speed; const char* orientation; const char* d; const char* s; const char* z; };
    // Density is held to 0 to 15 (-4 gives D0, 22 gives D15), speeds of 0 and -2 send no S line,
    // and lower-case "flipped" does not select ZB.
    for (const auto& c : std::initializer_list<Case>{{-4, 0, "Normal", "D0", nullptr, "ZT"},
                                                      {22, 9, "Flipped", "D15", "S9", "ZB"},
                                                      {15, 1, "flipped", "D15", "S1", "ZT"},
                                                      {0, -2, "Upside", "D0", nullptr, "ZT"}}) {
        PrinterOptions o;
        o.density = c.density;
        o.speed = c.speed;
        o.orientation = c.orientation;
        const std::string s = epl({filled(8, 1, 0)}, o);
        EXPECT_NE(s.find(std::string("\r\n") + c.d + "\r\n"), std::string::npos) << c.density;
        EXPECT_NE(s.find(std::string("\n") + c.z + "\r\n"), std::string::npos) << c.orientation;
        // Without an expected speed both sides are npos; otherwise the first line starting with S
        // must be the whole expected line.
        EXPECT_EQ(s.find("\r\nS"), c.s ? s.find(std::string("\r\n") + c.s + "\r\n") : std::string::npos) << c.speed;
    }
}

TEST(EPLGenerator, GraphicSizeAndBitSense) {
    // 203 × 100: 26 bytes a row, 2,600 data bytes.
    const std::string s = epl({filled(203, 100, 0)});
    const auto at = s.find("GW0,0,26,100,");
    ASSERT_NE(at, std::string::npos);
    // The GW header is 13 characters long up to its last comma, so the bitmap starts at at + 13.
    const std::string data = s.substr(at + 13, 2600);
    // All white goes out as 0xFF (EPL burns 0 bits), padding included.
    EXPECT_EQ(data, std::string(2600, '\xFF'));
    EXPECT_EQ(s.substr(at + 13 + 2600), "\r\nP1\r\n");

    PrinterOptions inverted;
    inverted.invert = true;
    // Inverting and EPL's reversed bit sense cancel out, so A5 40 leaves unchanged; without invert
    // it leaves as 5A BF.
    const PrintImage page = PrintImage{10, 1, {0xA5, 0x40}};
    EXPECT_NE(epl({page}, inverted).find(std::string("GW0,0,2,1,\xA5\x40\r\n")), std::string::npos);
    EXPECT_NE(epl({page}).find(std::string("GW0,0,2,1,\x5A\xBF\r\n")), std::string::npos);
}

TEST(EPLGenerator, RunsPrintWithQuantities) {
    const PrintImage a = filled(8, 2, 0x0F), b = filled(8, 2, 0xF0);
    const std::string s = epl({a, a, a, b});
    EXPECT_EQ(count(s, "GW"), 2);
    EXPECT_EQ(count(s, "\nN\r\n"), 2);
    EXPECT_LT(s.find("P3\r\n"), s.find("P1\r\n"));
    EXPECT_TRUE(s.ends_with("P1\r\n"));
}

TEST(EPLGenerator, RoundTripGivesBackEveryDot) {
    const auto pages = roundTripPages();
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        const std::string s = epl(pages, o);
        // EPL turns the page on the printer (ZB), so the page goes out as it came.
        expectSamePages(decodeEPL(s, o), pages, o, false, {3, 1, 1});
    }
}

TEST(EPLGenerator, MalformedPageGivesNoJob) {
    // 16 dots are 2 bytes a row, so 2 rows need 4. The message counts pages from 1.
    auto r = EPLGenerator{}.generate({filled(8, 2, 0), PrintImage{16, 2, {1, 2, 3}}}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, GeneratorErrorCode::invalidPage);
    EXPECT_EQ(r.error().message, "Page 2 could not be printed: its image of 16 × 2 dots holds 3 bytes instead of 4.");
}
