/*
 * Checks EZPL labels by exact header text, by millimetre sizes worked out from the resolution, and
 * by decoding jobs back into pages with quantities. Each run of equal pages becomes one label:
 * settings first, the copy count next, then the bitmap after its position and size. The round trip
 * skips over the size, density and speed values, so the byte and settings tests are what guards
 * those.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/EZPLGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string ezpl(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(EZPLGenerator{}, pages, o);
}

std::vector<PrintRun> decodeEZPL(std::string_view bytes, const PrinterOptions& o) {
    std::vector<PrintRun> runs;
    JobReader r(bytes);
    while (!r.atEnd()) {
        // The values of these lines are read past, not compared; a wrong label size would not fail
        // the round trip.
        r.expect("^Q");
        r.until("\n");
        r.expect("^W");
        r.until("\n");
        r.expect("^H");
        r.until("\n");
        if (r.skip("^S")) r.until("\n");
        r.expect("^AT\n^C1\n^P");
        const auto count = r.number();
        r.expect("\n^L\nW");
        r.position(o, ",");
        r.expect("0,");
        // A 1 bit is black here, so the bits are taken as sent, unlike in EPL.
        PrintImage page = r.graphic(",", "\n", false);
        r.expect("\nE\n");
        runs.push_back({std::move(page), count});
        if (::testing::Test::HasFailure()) break;
    }
    return runs;
}

} // namespace

TEST(EZPLGenerator, LabelByteForByte) {
    PrinterOptions o;
    o.density = 25;
    o.speed = 3;
    o.offsetX = -1;
    o.offsetY = 2;
    const PrintImage page{812, 406, std::vector<std::uint8_t>(102 * 406, 0x00)};
    const std::string s = ezpl({page, page}, o);
    // Without a set resolution 203 dpi applies: 406 rows are 2 inches or 50.8 mm, giving ^Q51, and
    // 812 dots give ^W102. Density 25 is capped at 19. The last 102 is bytes per row, not
    // millimetres.
    const std::string head = "^Q51,3\n^W102\n^H19\n^S3\n^AT\n^C1\n^P2\n^L\nW-1,2,0,102,406\n";
    ASSERT_TRUE(s.starts_with(head)) << s.substr(0, 80);
    // The 3 extra bytes are the newline, E and newline that close the label.
    EXPECT_EQ(s.size(), head.size() + 102 * 406 + 3);
    EXPECT_TRUE(s.ends_with(std::string("\x00\nE\n", 4)));
    EXPECT_EQ(ezpl({}), "");
}

TEST(EZPLGenerator, SettingsAndSizes) {
    PrinterOptions o;
    o.density = -2;
    o.speed = 0;
    // A negative density is raised to 0, and a speed of 0 leaves out the ^S line.
    std::string s = ezpl({filled(8, 1, 0)}, o);
    EXPECT_NE(s.find("^H0\n"), std::string::npos);
    EXPECT_EQ(s.find("^S"), std::string::npos);
    // 300 dpi across, 600 along: 600 × 600 dots are 51 mm wide and 25 mm long
    // (50.8 and 25.4 rounded).
    o.resolution = {300, 600};
    s = ezpl({filled(600, 600, 0)}, o);
    EXPECT_TRUE(s.starts_with("^Q25,3\n^W51\n")) << s.substr(0, 20);
    // Halves round away from zero: 2.5 mm is 3.
    o.resolution = {254};
    // 25 dots at 254 dpi are 25 × 25.4 / 254 = 2.5 mm.
    EXPECT_TRUE(ezpl({filled(25, 25, 0)}, o).starts_with("^Q3,3\n^W3\n"));
    o.resolution = {};
    EXPECT_TRUE(ezpl({filled(812, 406, 0)}, o).starts_with("^Q51,3\n^W102\n"));
}

TEST(EZPLGenerator, SizesTooLargeForTheCommandsGiveNoJob) {
    // No bitmap is needed for a page without rows, yet at 1 dot per inch its
    // width in millimetres does not fit any number.
    PrinterOptions o;
    o.resolution = {1};
    // The empty bitmap is valid for 0 rows, so the page gets past the image check and fails on its
    // size.
    auto r = EZPLGenerator{}.generate({filled(8, 1, 0), PrintImage{INT64_MAX, 0, {}}}, o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, GeneratorErrorCode::pageTooLarge);
    EXPECT_EQ(r.error().message,
              "Page 2 could not be printed: at 9223372036854775807 × 0 dots it is too large for the EZPL commands.");
}

TEST(EZPLGenerator, RoundTripGivesBackEveryDot) {
    const auto pages = roundTripPages();
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        expectSamePages(decodeEZPL(ezpl(pages, o), o), pages, o, true, {3, 1, 1});
    }
}
