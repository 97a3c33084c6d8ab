/*
 * Checks TPCL jobs, where each command starts with ESC and ends with LF NUL. A job opens with one
 * density command, sent even when there are no pages; then each run gets its label size, a clear,
 * the graphic and an issue command with the quantity. Sizes and offsets are converted from dots to
 * tenths of a millimetre, so most of the expected numbers depend on the resolution and on
 * rounding. Values that can't be converted must give an error and no job.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/TPCLGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string tpcl(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(TPCLGenerator{}, pages, o);
}

// One command in TPCL's escape frame.
std::string command(std::string_view text) { return "\x1B" + std::string(text) + std::string("\n\0", 2); }

// The issue command of the only run of a job.
std::string issueOf(const std::string& s) {
    const auto at = s.find("\x1BXS;I,");
    // Drops the ESC in front and the LF NUL behind, three bytes in all. This works because the
    // issue command is the last one of the job.
    return at == std::string::npos ? std::string() : s.substr(at + 1, s.size() - at - 3);
}

std::vector<PrintRun> decodeTPCL(std::string_view bytes) {
    std::vector<PrintRun> runs;
    JobReader r(bytes);
    r.expect("\x1B" "AY;");
    r.until(std::string_view("\n\0", 2));
    while (!r.atEnd()) {
        r.expect("\x1B" "D");
        r.until(std::string_view("\n\0", 2));
        r.expect(command("C"));
        r.expect("\x1BSG;");
        r.digits(4);
        r.expect(",");
        r.digits(4);
        r.expect(",");
        const auto width = r.number();
        r.expect(",");
        const auto height = r.number();
        r.expect(",1,");
        // The bitmap is taken by its computed length, not up to the next LF NUL, since image bytes
        // may contain that pair. The width is given in dots here, so it is exact.
        PrintImage page = pageFromRows(width, height, r.take(static_cast<std::size_t>((width + 7) / 8 * height)), false);
        r.expect(std::string_view("\n\0", 2));
        r.expect("\x1BXS;I,");
        const auto count = r.digits(4);
        r.until(std::string_view("\n\0", 2));
        runs.push_back({std::move(page), count});
        if (::testing::Test::HasFailure()) break;
    }
    return runs;
}

} // namespace

TEST(TPCLGenerator, JobByteForByte) {
    PrinterOptions o;
    o.density = -3;
    o.ribbon = false;
    o.gap = 300;
    o.speed = 4;
    o.offsetX = 8;
    o.offsetY = 0;
    const PrintImage page{16, 2, {0xFF, 0xFF, 0x00, 0x00}};
    // At 203 dots per inch 16 dots are 20.02 tenths of a millimetre and 2 dots are 2.5, written as
    // 0020 and 0003. The pitch is the length plus the gap, 3 + 30 = 33, and the offset of 8 dots
    // becomes 0010. The graphic has an explicit length of 29 because its bitmap holds NULs.
    EXPECT_EQ(tpcl({page, page}, o), command("AY;-03,1") + command("D0033,0020,0003") + command("C") +
                                         command(std::string("SG;0010,0000,0016,0002,1,\xFF\xFF\x00\x00", 29)) +
                                         command("XS;I,0002,0002C4000"));
    EXPECT_EQ(tpcl({}, o), command("AY;-03,1"));
}

TEST(TPCLGenerator, LabelSizeAndPitch) {
    PrinterOptions o;
    o.gap = 300;
    EXPECT_NE(tpcl({filled(812, 1218, 0)}, o).find(command("D1554,1016,1524")), std::string::npos);
    // The gap is in hundredths of a millimetre and is cut, not rounded, to tenths: 55 adds 5 and 9
    // adds nothing. A negative gap counts as none.
    for (auto [gap, pitch] : {std::pair{-5, "D1524,"}, {55, "D1529,"}, {-200, "D1524,"}, {9, "D1524,"}}) {
        o.gap = gap;
        EXPECT_NE(tpcl({filled(812, 1218, 0)}, o).find("\x1B" + std::string(pitch)), std::string::npos) << gap;
    }
    o.gap = 0;
    o.resolution = {300, 600};
    // Each direction uses its own resolution: 1200 dots are 1016 tenths across at 300 dots per
    // inch, but 508 down at 600.
    EXPECT_NE(tpcl({filled(1200, 1200, 0)}, o).find(command("D0508,1016,0508")), std::string::npos);
}

TEST(TPCLGenerator, DensitySpeedCutterAndSensor) {
    struct Case { std::int64_t density; bool ribbon; const char* ay; };
    // Density is held between -10 and +10 and keeps its sign, even for 0. The digit after it is 0
    // with a ribbon and 1 without.
    for (const auto& c : std::initializer_list<Case>{{15, false, "AY;+10,1"}, {-12, true, "AY;-10,0"}, {0, false, "AY;+00,1"},
                                                      {INT64_MIN, false, "AY;-10,1"}, {7, true, "AY;+07,0"}}) {
        PrinterOptions o;
        o.density = c.density;
        o.ribbon = c.ribbon;
        EXPECT_TRUE(tpcl({}, o) == command(c.ay)) << c.ay;
    }
    struct Issue { std::int64_t speed; const char* mode; std::int64_t interval; const char* sensing; bool ribbon; const char* xs; };
    // After the quantity come three digits of cut interval, one for the sensor, the mode letter,
    // the speed, the ribbon and 00. The interval stays 000 unless the mode is Cutter, where 0
    // becomes 001. Speeds of 0 and below give 3, and 12 is held to 9.
    for (const auto& c : std::initializer_list<Issue>{
             {0, "Tear", 5, "Gap", false, "XS;I,0001,0002C3000"},
             {12, "Cutter", 0, "Continuous", true, "XS;I,0001,0010C9100"},
             {-1, "Cutter", 25, "BlackMark", false, "XS;I,0001,0251C3000"},
             {6, "PeelOff", 1, "gap", false, "XS;I,0001,0002D6000"},
         }) {
        PrinterOptions o;
        o.speed = c.speed;
        o.operationMode = c.mode;
        o.cutterInterval = c.interval;
        o.edgeSensing = c.sensing;
        o.ribbon = c.ribbon;
        EXPECT_EQ(issueOf(tpcl({filled(8, 1, 0)}, o)), c.xs) << c.mode << " " << c.speed;
    }
}

TEST(TPCLGenerator, OffsetsAndRuns) {
    PrinterOptions o;
    o.offsetX = -16;
    o.offsetY = 203;
    std::string s = tpcl({filled(8, 1, 0)}, o);
    // A negative offset is sent as 0000, while 203 dots down are one inch, 0254.
    EXPECT_NE(s.find("\x1BSG;0000,0254,0008,0001,1,"), std::string::npos);
    // Five equal pages: one graphic, one issue of 0005.
    s = tpcl(std::vector<PrintImage>(5, filled(8, 1, 0x3C)));
    EXPECT_EQ(count(s, "\x1BSG;"), 1);
    EXPECT_NE(s.find("\x1BXS;I,0005,"), std::string::npos);
}

TEST(TPCLGenerator, LengthsTooLargeForTheCommandsGiveNoJob) {
    PrinterOptions o;
    o.offsetX = INT64_MAX;
    auto r = TPCLGenerator{}.generate({filled(8, 1, 0)}, o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, GeneratorErrorCode::invalidOptions);
    EXPECT_EQ(r.error().detail, "9223372036854775807");
    EXPECT_EQ(r.error().message, "The job could not be written: the horizontal offset of 9223372036854775807 is too "
                                 "large for the TPCL commands.");
    // The label length fits, the pitch with the gap does not (a page
    // without dots across needs no bitmap, however long).
    o = {};
    o.gap = INT64_MAX;
    // At 254 dots per inch a dot is a tenth of a millimetre, so the length stays 9.0e18. The gap
    // adds about 0.92e18, which takes the sum past the 64-bit limit of about 9.22e18.
    o.resolution = {254};
    r = TPCLGenerator{}.generate({PrintImage{0, 9'000'000'000'000'000'000, {}}}, o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, GeneratorErrorCode::pageTooLarge);
    o = {};
    // A page without rows needs no bitmap either; here the width overflows when it is converted at
    // 254/203.
    r = TPCLGenerator{}.generate({PrintImage{INT64_MAX, 0, {}}}, o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "Page 1 could not be printed: at 9223372036854775807 × 0 dots it is too large for the TPCL commands.");
}

TEST(TPCLGenerator, RoundTripGivesBackEveryDot) {
    const auto pages = roundTripPages();
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        expectSamePages(decodeTPCL(tpcl(pages, o)), pages, o, true, {3, 1, 1});
    }
}
