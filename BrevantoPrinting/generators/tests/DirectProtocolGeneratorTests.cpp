/*
 * Checks Direct Protocol jobs, which begin with SETUP lines for the whole job and then load and
 * print one image per run of equal pages. decodeDP reads the same sequence back, compares the
 * media size with the size of the decoded image, and returns the runs for the round trip. The
 * tests of the settings mostly write jobs without pages, because the opening SETUP lines are
 * written even then.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/DirectProtocolGenerator.h"
#include "BrevantoPrinting/generators/PCXImage.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string dp(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(DirectProtocolGenerator{}, pages, o);
}

std::vector<PrintRun> decodeDP(std::string_view bytes) {
    std::vector<PrintRun> runs;
    JobReader r(bytes);
    r.expect("SETUP \"MEDIA,CONTRAST,");
    r.until("\r");
    // The speed line is the one opening line that may be missing; it is left out for speed 0.
    if (r.skip("SETUP \"PRINT DEFS,PRINT SPEED,")) r.until("\r");
    r.expect("SETUP \"MEDIA,PAPER TYPE,");
    r.until("\r");
    r.expect("SETUP \"MEDIA,MEDIA TYPE,");
    r.until("\r");
    while (!r.atEnd() && !::testing::Test::HasFailure()) {
        // The name carries the number of the run and must be the same in IMAGE LOAD and PM.
        const std::string name = "\"BP" + std::to_string(runs.size()) + ".1\"";
        r.expect("SETUP \"MEDIA,MEDIA SIZE,XSTART,0\"\rSETUP \"MEDIA,MEDIA SIZE,WIDTH,");
        const auto width = r.number();
        r.expect("\"\rSETUP \"MEDIA,MEDIA SIZE,LENGTH,");
        const auto length = r.number();
        r.expect("\"\rIMAGE LOAD " + name + ",");
        const auto size = r.number();
        r.expect(",\"\"\r");
        // The image is binary and may contain a CR, so it is taken by the byte count given in
        // IMAGE LOAD and not up to a delimiter.
        PrintImage page = pageFromPCX(r.take(static_cast<std::size_t>(size)));
        EXPECT_EQ(page.width, width);
        // The media length is the image height plus 24 dots: 400 rows give 424.
        EXPECT_EQ(page.height + 24, length);
        r.expect("PP ");
        r.until("\r");
        r.expect("DIR 1\rAN 1\rPM " + name + "\rPF ");
        const auto count = r.number();
        r.expect("\r");
        runs.push_back({std::move(page), count});
    }
    return runs;
}

} // namespace

TEST(DirectProtocolGenerator, JobByteForByte) {
    PrinterOptions o;
    o.density = 7;
    o.speed = 4;
    o.offsetX = 12;
    o.offsetY = 3;
    const PrintImage page = filled(16, 400, 0xA5);
    const auto image = encodePCX(page.width, page.height, page.bitmap);
    ASSERT_TRUE(image);
    const std::string pcx(image->begin(), image->end());
    const std::string setup = "SETUP \"MEDIA,CONTRAST,+6%\"\r"
                              "SETUP \"PRINT DEFS,PRINT SPEED,100\"\r"
                              "SETUP \"MEDIA,PAPER TYPE,DIRECT THERMAL\"\r"
                              "SETUP \"MEDIA,MEDIA TYPE,LABEL (w GAPS)\"\r";
    // Three equal pages are loaded once and printed with PF 3. Density 7 gives +6% and speed 4
    // gives 100, that is 25 per step.
    EXPECT_EQ(dp({page, page, page}, o), setup +
                                             "SETUP \"MEDIA,MEDIA SIZE,XSTART,0\"\r"
                                             "SETUP \"MEDIA,MEDIA SIZE,WIDTH,16\"\r"
                                             "SETUP \"MEDIA,MEDIA SIZE,LENGTH,424\"\r"
                                             "IMAGE LOAD \"BP0.1\"," + std::to_string(pcx.size()) + ",\"\"\r" + pcx +
                                             "PP 12,3\rDIR 1\rAN 1\rPM \"BP0.1\"\rPF 3\r");
    EXPECT_EQ(dp({}, o), setup);
    o.speed = 0;
    // Three lines are left without the speed: contrast, paper type and media type.
    EXPECT_EQ(count(dp({}, o), "\r"), 3);
}

TEST(DirectProtocolGenerator, ContrastInEvenStepsTowardsZero) {
    // The darkness halves towards zero and doubles again.
    for (auto [density, text] : {std::pair<std::int64_t, const char*>{7, "+6%"}, {-7, "-6%"}, {-1, "+0%"}, {1, "+0%"}, {15, "+10%"},
                                 {-15, "-10%"}, {0, "+0%"}, {-2, "-2%"}, {10, "+10%"}, {INT64_MIN, "-10%"}}) {
        EXPECT_EQ(DirectProtocolGenerator::contrast(density), text) << density;
        PrinterOptions o;
        o.density = density;
        EXPECT_TRUE(dp({}, o).starts_with("SETUP \"MEDIA,CONTRAST," + std::string(text) + "\"\r")) << density;
    }
}

TEST(DirectProtocolGenerator, MediaPaperAndSpeed) {
    // The names are matched with their exact case; "continuous" is treated like a gap label.
    for (auto [sensing, type] : {std::pair{"Continuous", "VAR LENGTH STRIP"}, {"BlackMark", "TICKET (w MARK)"},
                                 {"Gap", "LABEL (w GAPS)"}, {"continuous", "LABEL (w GAPS)"}}) {
        PrinterOptions o;
        o.edgeSensing = sensing;
        EXPECT_NE(dp({}, o).find("SETUP \"MEDIA,MEDIA TYPE," + std::string(type) + "\"\r"), std::string::npos) << sensing;
    }
    PrinterOptions o;
    o.ribbon = true;
    EXPECT_NE(dp({}, o).find("SETUP \"MEDIA,PAPER TYPE,TRANSFER\"\r"), std::string::npos);
    // This speed fits in 64 bits, but 25 times it does not. The job is refused even without pages,
    // and the message names the speed as it was given.
    o.speed = INT64_MAX / 2;
    auto r = DirectProtocolGenerator{}.generate({}, o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "The job could not be written: the speed of 4611686018427387903 is too large for the "
                                 "Direct Protocol commands.");
}

TEST(DirectProtocolGenerator, EachImageWithItsOwnPrintLines) {
    PrinterOptions o;
    o.offsetX = -5;
    o.offsetY = -9;
    const std::string s = dp({filled(8, 400, 0), filled(8, 2, 0xFF)}, o);
    // The two pages differ, so each forms a run with its own name, length and PP line; the
    // negative offsets are written as 0.
    EXPECT_EQ(count(s, "IMAGE LOAD \"BP0.1\","), 1);
    EXPECT_EQ(count(s, "IMAGE LOAD \"BP1.1\","), 1);
    EXPECT_EQ(count(s, "PP 0,0\rDIR 1\rAN 1\rPM \"BP0.1\"\rPF 1\r"), 1);
    EXPECT_EQ(count(s, "PP 0,0\rDIR 1\rAN 1\rPM \"BP1.1\"\rPF 1\r"), 1);
    EXPECT_EQ(count(s, "LENGTH,424\""), 1);
    EXPECT_EQ(count(s, "LENGTH,26\""), 1);
}

TEST(DirectProtocolGenerator, RoundTripGivesBackEveryDot) {
    const auto pages = roundTripPages();
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        expectSamePages(decodeDP(dp(pages, o)), pages, o, true, {3, 1, 1});
    }
}
