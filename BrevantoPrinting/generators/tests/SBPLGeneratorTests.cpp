/*
 * Checks SBPL jobs in two ways: short ones against literal bytes, larger ones by reading them back
 * and comparing the result with the pages that went in. A job is a row of complete blocks, one for
 * each run of equal pages, from ESC A to a quantity and ESC Z. The decoder follows the generator's
 * command order exactly, so a change of order has to be made in both.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/SBPLGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string sbpl(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(SBPLGenerator{}, pages, o);
}

// GH carries bytes per row and rows as "%03d" each, so the reader needs to
// know the page height to split them when either has more than three digits.
std::vector<PrintRun> decodeSBPL(std::string_view bytes, const PrinterOptions& o, const std::vector<PrintImage>& pages) {
    std::vector<PrintRun> runs;
    JobReader r(bytes);
    std::size_t page = 0;
    // page is the index of the block's first page and moves on by its quantity: after a run of 3
    // the next height is looked up at index 3.
    while (!r.atEnd() && page < pages.size()) {
        // The literal is split after \x1B because A is a hex digit and would be read as part of
        // the escape; the same goes for CS.
        r.expect("\x1B" "A\x1B#E");
        r.number();
        if (r.skip("\x1B" "CS")) r.number();
        r.expect("\x1BV");
        EXPECT_EQ(r.number(), o.offsetY);
        r.expect("\x1BH");
        EXPECT_EQ(r.number(), o.offsetX);
        r.expect("\x1BGH");
        const std::string heightText = std::to_string(pages[page].height);
        const std::size_t heightDigits = std::max<std::size_t>(3, heightText.size());
        const std::string bprText = std::to_string(pages[page].bytesPerRow());
        const auto bpr = r.digits(std::max<std::size_t>(3, bprText.size()));
        const auto height = r.digits(heightDigits);
        PrintImage image = pageFromRows(bpr * 8, height, r.take(static_cast<std::size_t>(bpr * height)), false);
        r.expect("\x1BQ");
        const auto count = r.number();
        r.expect("\x1BZ");
        runs.push_back({std::move(image), count});
        page += static_cast<std::size_t>(count);
        if (::testing::Test::HasFailure()) break;
    }
    // The loop also ends when the pages are used up, so bytes left after the last run show up
    // here.
    EXPECT_TRUE(r.atEnd());
    return runs;
}

} // namespace

TEST(SBPLGenerator, JobByteForByte) {
    PrinterOptions o;
    o.density = 9;
    o.speed = 4;
    o.offsetX = -3;
    o.offsetY = 15;
    const PrintImage page = filled(8, 40, 0xA5);
    EXPECT_EQ(sbpl({page, page}, o), "\x1B" "A\x1B#E5\x1B" "CS4\x1BV15\x1BH-3\x1BGH001040" + std::string(40, '\xA5') +
                                         "\x1BQ2\x1BZ");
    EXPECT_EQ(sbpl({}), "");
}

TEST(SBPLGenerator, SettingsAndGraphicHeader) {
    PrinterOptions o;
    o.density = -2;
    o.speed = 0;
    std::string s = sbpl({filled(8, 1, 0)}, o);
    // A negative density goes out as 0 and a speed of 0 drops the CS command. The bitmap is one
    // zero byte, so the search for CS can't hit image data.
    EXPECT_NE(s.find("\x1B#E0\x1BV"), std::string::npos);
    EXPECT_EQ(s.find("CS"), std::string::npos);
    // 832 × 1200: GH1041200 and 124,800 bitmap bytes.
    s = sbpl({filled(832, 1200, 0)});
    const auto at = s.find("\x1BGH1041200");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(s.size() - (at + 10), 124800u + std::string("\x1BQ1\x1BZ").size());
    // Two different pages: two complete jobs.
    s = sbpl({filled(8, 1, 1), filled(8, 1, 2)});
    EXPECT_EQ(count(s, "\x1B" "A"), 2);
    EXPECT_EQ(count(s, "\x1BZ"), 2);
}

TEST(SBPLGenerator, RoundTripGivesBackEveryDot) {
    const auto pages = roundTripPages();
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        expectSamePages(decodeSBPL(sbpl(pages, o), o, pages), pages, o, true, {3, 1, 1});
    }
}
