/*
 * Checks TSPL jobs, which are text lines around a binary bitmap. Each run of equal pages repeats
 * the whole label definition, then sends one BITMAP and a PRINT line with the quantity. Unlike a
 * plain copy of the page, the bitmap has white as 1 bits, and turning and mirroring are left to
 * the DIRECTION line. The decoder undoes the first and ignores the second, so the round trip
 * expects the pages as they were handed in.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/TSPLGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string tspl(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(TSPLGenerator{}, pages, o);
}

// Lines up to the first BITMAP of the job.
std::string setupOf(const std::string& s) { return s.substr(0, s.find("BITMAP ")); }

std::vector<PrintRun> decodeTSPL(std::string_view bytes, const PrinterOptions& o) {
    std::vector<PrintRun> runs;
    JobReader r(bytes);
    while (!r.atEnd()) {
        r.expect("SIZE ");
        r.until("\r\n");
        EXPECT_TRUE(r.skip("GAP ") || r.skip("BLINE "));
        while (!r.rest().starts_with("BITMAP ") && !r.atEnd()) r.until("\r\n");
        r.expect("BITMAP ");
        r.position(o, ",");
        // Without invert the bytes are the complement of the page, and with it they are the page's
        // own bits. The last argument follows that, so both cases decode to the same page.
        PrintImage page = r.graphic(",", ",0,", !o.invert);
        r.expect("\r\n");
        if (r.skip("FEED ")) r.until("\r\n");
        r.expect("PRINT 1,");
        const auto count = r.number();
        r.expect("\r\n");
        runs.push_back({std::move(page), count});
        if (::testing::Test::HasFailure()) break;
    }
    return runs;
}

} // namespace

TEST(TSPLGenerator, LabelDefinitionByteForByte) {
    PrinterOptions o;
    o.gap = 300;
    o.gapOffset = 0;
    o.speed = 4;
    o.density = 8;
    o.offsetX = 3;
    o.offsetY = -1;
    const PrintImage page = PrintImage{9, 1, {0x80, 0x80}};
    // At 203 dots per inch 9 dots are 1.126 mm and 1 dot is 0.125 mm, hence 1.1 and 0.1. Each 0x80
    // goes out as 0x7F, so the unused bits at the end of the row are white too.
    EXPECT_EQ(tspl({page, page}, o), std::string("SIZE 1.1 mm, 0.1 mm\r\n"
                                                 "GAP 3.0 mm, 0.0 mm\r\n"
                                                 "SPEED 4\r\n"
                                                 "DENSITY 8\r\n"
                                                 "DIRECTION 0,0\r\n"
                                                 "SET TEAR ON\r\n"
                                                 "OFFSET 0\r\n"
                                                 "CLS\r\n"
                                                 "BITMAP 3,-1,2,1,0,\x7F\x7F\r\n"
                                                 "PRINT 1,2\r\n"));
    EXPECT_EQ(tspl({}, o), "");
}

TEST(TSPLGenerator, SizesInMillimetresWhateverTheLocale) {
    // German number formatting writes 101,6 with a comma, which would break the SIZE line, where
    // commas part the values.
    GermanLocale german;
    EXPECT_TRUE(german.active()) << "the German locale could not be compiled (package locales)";
    EXPECT_TRUE(tspl({filled(812, 1218, 0)}).starts_with("SIZE 101.6 mm, 152.4 mm\r\n"));
    PrinterOptions o;
    o.resolution = {300, 300};
    EXPECT_TRUE(tspl({filled(1200, 600, 0)}, o).starts_with("SIZE 101.6 mm, 50.8 mm\r\n"));
    // Without a resolution 203 dots per inch apply, and a single value counts for both directions.
    o.resolution = {};
    EXPECT_TRUE(tspl({filled(812, 1218, 0)}, o).starts_with("SIZE 101.6 mm, 152.4 mm\r\n"));
    o.resolution = {300};
    EXPECT_TRUE(tspl({filled(1200, 600, 0)}, o).starts_with("SIZE 101.6 mm, 50.8 mm\r\n"));
    o.resolution = {203, 0};  // a vertical 0 counts as 1 dot per inch
    // 2 dots at 1 dot per inch are two inches, 50.8 mm.
    EXPECT_TRUE(tspl({filled(8, 2, 0)}, o).starts_with("SIZE 1.0 mm, 50.8 mm\r\n"));
    o.resolution = {203};
    o.gap = 25;  // 0.25 mm: "%.1f" gives 0.2
    o.gapOffset = 150;
    EXPECT_NE(tspl({filled(8, 2, 0)}, o).find("GAP 0.2 mm, 1.5 mm\r\n"), std::string::npos);
}

TEST(TSPLGenerator, MediaAndFinishingLines) {
    struct Case {
        const char* sensing; const char* mode; const char* cutterMode; std::int64_t interval;
        std::vector<std::string> present; std::vector<std::string> absent;
    };
    // Continuous media still get a GAP line, with zeros. AfterJob gives BATCH whatever the
    // interval, while EveryNLabels sends the interval and turns 0 into 1. Operation modes are
    // matched by exact case: cutter in lower case gives no SET line at all, just like Rewind.
    const std::vector<Case> cases = {
        {"Gap", "Tear", "AfterJob", 1, {"GAP 3.0 mm, 0.0 mm\r\n", "SET TEAR ON\r\n"}, {"BLINE", "SET CUTTER", "SET PEEL"}},
        {"BlackMark", "PeelOff", "AfterJob", 1, {"BLINE 3.0 mm, 0.0 mm\r\n", "SET PEEL ON\r\n"}, {"GAP", "SET TEAR"}},
        {"Continuous", "Cutter", "EveryNLabels", 0, {"GAP 0 mm, 0 mm\r\n", "SET CUTTER 1\r\n"}, {"BLINE", "BATCH"}},
        {"Continuous", "Cutter", "EveryNLabels", 4, {"SET CUTTER 4\r\n"}, {"BATCH"}},
        {"Gap", "Cutter", "AfterJob", 4, {"SET CUTTER BATCH\r\n"}, {"SET CUTTER 4"}},
        {"gap", "Rewind", "AfterJob", 1, {"GAP 3.0 mm"}, {"\r\nSET "}},
        {"Gap", "cutter", "EveryNLabels", 3, {"DIRECTION"}, {"\r\nSET "}},
    };
    for (const auto& c : cases) {
        PrinterOptions o;
        o.edgeSensing = c.sensing;
        o.operationMode = c.mode;
        o.cutterMode = c.cutterMode;
        o.cutterInterval = c.interval;
        const std::string s = setupOf(tspl({filled(8, 1, 0)}, o));
        for (const auto& p : c.present) EXPECT_NE(s.find(p), std::string::npos) << c.sensing << "/" << c.mode << ": " << p;
        for (const auto& a : c.absent) EXPECT_EQ(s.find(a), std::string::npos) << c.sensing << "/" << c.mode << ": " << a;
    }
}

TEST(TSPLGenerator, DensitySpeedDirectionAndFeed) {
    PrinterOptions o;
    // Density is held between 0 and 15, as -3 here and 20 below show. A speed of 0 leaves out its
    // line, so the printer's own setting is not touched by the job.
    o.density = -3;
    o.speed = 0;
    std::string s = tspl({filled(8, 1, 0)}, o);
    EXPECT_NE(s.find("DENSITY 0\r\n"), std::string::npos);
    EXPECT_EQ(s.find("SPEED"), std::string::npos);
    EXPECT_NE(s.find("OFFSET 0\r\n"), std::string::npos);
    EXPECT_EQ(s.find("FEED"), std::string::npos);
    o.density = 20;
    o.orientation = "Flipped";
    o.mirror = true;
    // The feed distance shows up twice, in the OFFSET line of the definition and as a FEED of its
    // own.
    o.feedDistance = 24;
    s = tspl({filled(8, 1, 0)}, o);
    EXPECT_NE(s.find("DENSITY 15\r\n"), std::string::npos);
    EXPECT_NE(s.find("DIRECTION 1,1\r\n"), std::string::npos);
    EXPECT_NE(s.find("OFFSET 24\r\n"), std::string::npos);
    // FEED comes after the bitmap, before PRINT.
    EXPECT_LT(s.find("BITMAP"), s.find("FEED 24\r\n"));
    EXPECT_LT(s.find("FEED 24\r\n"), s.find("PRINT 1,1\r\n"));
    // Only the exact spelling Flipped turns the page; in lower case it counts as not turned.
    o.orientation = "flipped";
    o.mirror = false;
    EXPECT_NE(tspl({filled(8, 1, 0)}, o).find("DIRECTION 0,0\r\n"), std::string::npos);
}

TEST(TSPLGenerator, BitmapBytes) {
    // 9 dots wide: 2 bytes a row; white is sent as 0xFF, or 0x00 inverted.
    EXPECT_NE(tspl({filled(9, 1, 0)}).find(std::string("BITMAP 0,0,2,1,0,\xFF\xFF\r\n")), std::string::npos);
    PrinterOptions o;
    o.invert = true;
    // The s suffix keeps the NULs in the pattern; as a plain literal it would end before the
    // bitmap bytes and the search would prove nothing about them.
    EXPECT_NE(tspl({filled(9, 1, 0)}, o).find("BITMAP 0,0,2,1,0,\x00\x00\r\n"s), std::string::npos);
    // Runs: three equal pages and another give PRINT 1,3 then PRINT 1,1.
    const std::string s = tspl({filled(8, 1, 1), filled(8, 1, 1), filled(8, 1, 1), filled(8, 1, 2)});
    // Four pages make two runs, and each has its own SIZE line and bitmap.
    EXPECT_EQ(count(s, "BITMAP"), 2);
    EXPECT_EQ(count(s, "SIZE"), 2);
    EXPECT_LT(s.find("PRINT 1,3\r\n"), s.find("PRINT 1,1\r\n"));
}

TEST(TSPLGenerator, RoundTripGivesBackEveryDot) {
    const auto pages = roundTripPages();
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        // DIRECTION turns and mirrors on the printer: the page goes out as it came.
        expectSamePages(decodeTSPL(tspl(pages, o), o), pages, o, false, {3, 1, 1});
    }
}
