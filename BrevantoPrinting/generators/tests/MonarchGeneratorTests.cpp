/*
 * Checks the packets MonarchGenerator writes: the run-length letters of the rows, the label size
 * and position, the batch mode and the warning about long rows. Exact strings cover small jobs,
 * while decodeMonarch turns whole jobs back into pages. It undoes the reading order and inversion
 * itself, so the round trip compares its pages without preparing them again.
 */
#include "GeneratorTestSupport.h"

#include <mutex>

#include "BrevantoPrinting/core/BrevantoPrintingLog.h"
#include "BrevantoPrinting/generators/MonarchGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string monarch(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(MonarchGenerator{}, pages, o);
}

// The graphic packet's row fields, in the order sent.
std::vector<std::string> fields(const std::string& s) {
    std::vector<std::string> out;
    // The prefix is 12 characters long, hence the 12 below. The first graphic packet is the one
    // read, and its fields keep their leading ";".
    const auto start = s.find("{G1,0,0,0,0|"), end = s.find('}', start);
    std::string_view g = std::string_view(s).substr(start + 12, end - start - 12);
    while (!g.empty()) {
        const auto bar = g.find('|');
        out.emplace_back(g.substr(0, bar));
        g.remove_prefix(bar + 1);
    }
    return out;
}

std::vector<std::string> logged(const std::function<void()>& work) {
    std::mutex m;
    std::vector<std::string> lines;
    BrevantoPrintingLog::setHandler([&](std::string_view l) {
        std::lock_guard g(m);
        lines.emplace_back(l);
    });
    work();
    // The handler refers to the two locals above, so it has to be removed before they go out of
    // scope.
    BrevantoPrintingLog::setHandler({});
    return lines;
}

// The graphic packets back into pages, as they were sent (rows bottom-up
// unless flipped, dots as read); the caller's options undo the reading order.
std::vector<PrintRun> decodeMonarch(std::string_view bytes, const PrinterOptions& o) {
    std::vector<PrintRun> runs;
    JobReader r(bytes);
    r.expect("{C}");
    // Flipping and mirroring each reverse the reading direction, so both together cancel out and
    // the row reads from the left again.
    const bool flipped = o.orientation == "Flipped", rightToLeft = flipped != o.mirror;
    while (!r.atEnd() && !::testing::Test::HasFailure()) {
        r.expect("{G1,0,0,0,0|");
        std::vector<std::string> rows;
        while (r.skip(";")) rows.emplace_back(r.until("|"));
        r.expect("}{F1,");
        // The bar after LBL does not end this packet; searching for "|}" passes over it to the
        // real end.
        r.until("|}");
        r.expect("{B1,");
        const auto count = r.number();
        r.until("|}");
        std::int64_t width = 0;
        // The packet states no width, so it comes from the run lengths of the first row, A or a
        // being 1 and Z or z 26: "CbZD" is 3 + 2 + 26 + 4 = 35. The other rows are checked against
        // it.
        for (char c : rows.empty() ? std::string() : rows[0]) width += (c >= 'a' ? c - 'a' : c - 'A') + 1;
        PrintImage page = PrintImage::blank(width, static_cast<std::int64_t>(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto y = flipped ? static_cast<std::int64_t>(i) : page.height - 1 - static_cast<std::int64_t>(i);
            std::int64_t j = 0;
            for (char c : rows[i]) {
                const bool black = c < 'a';
                for (int n = 0; n < (black ? c - 'A' : c - 'a') + 1; ++n, ++j)
                    page.setDot(rightToLeft ? width - 1 - j : j, y, black != o.invert);
            }
            EXPECT_EQ(j, width) << "row " << i;
        }
        runs.push_back({std::move(page), count});
    }
    return runs;
}

} // namespace

TEST(MonarchGenerator, JobByteForByte) {
    PrinterOptions o;
    o.offsetX = 203;
    o.offsetY = -5;
    // Bottom row first: 3 black, 2 white, 30 black; then the top row, white.
    PrintImage page = PrintImage::blank(35, 2);
    for (std::int64_t x = 0; x < 35; ++x)
        if (x < 3 || x >= 5) page.setDot(x, 1);
    // A run of 30 is split into Z and D, 26 + 4. At 203 dots an inch the 35-dot width is 43.8
    // tenths of a millimetre, rounded to 44, and offsetX 203 becomes 254. The negative offsetY is
    // sent as 0.
    EXPECT_EQ(monarch({page, page}, o), "{C}{G1,0,0,0,0|;CbZD|;zi|}{F1,191,44;LBL|G1,0,254|}{B1,2,1,1,1,0,C;|}");
    EXPECT_EQ(monarch({}, o), "{C}");
    EXPECT_EQ(fields(monarch({filled(10, 1, 0)})), std::vector<std::string>{";j"});
}

TEST(MonarchGenerator, LabelSizeInTenthsOfAMillimetre) {
    EXPECT_NE(monarch({filled(203, 406, 0)}).find("{F1,508,254;LBL|"), std::string::npos);
    // Height comes before width. 100 dots would be 125 tenths, below the least height of 191; the
    // next two cases reach the upper bounds, 2032 for height and 1016 for width.
    EXPECT_NE(monarch({filled(8, 100, 0)}).find("{F1,191,10;LBL|"), std::string::npos);
    EXPECT_NE(monarch({filled(8, 3000, 0)}).find("{F1,2032,10;LBL|"), std::string::npos);
    EXPECT_NE(monarch({filled(2000, 1, 0)}).find("{F1,191,1016;LBL|"), std::string::npos);
    PrinterOptions o;
    o.resolution = {300, 600};
    // The first resolution value applies across and the second down: 300 / 300 is one inch, 1200 /
    // 600 two.
    EXPECT_NE(monarch({filled(300, 1200, 0)}, o).find("{F1,508,254;LBL|"), std::string::npos);
    o.resolution = {203};
    o.offsetX = INT64_MAX;  // as tenths of a millimetre, beyond 64 bits
    auto r = MonarchGenerator{}.generate({filled(8, 1, 0)}, o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, GeneratorErrorCode::invalidOptions);
}

TEST(MonarchGenerator, ReadingOrderFollowsOrientationMirrorAndNegative) {
    // Row 0: one black dot on the left; row 1: white.
    PrintImage page = PrintImage::blank(4, 2);
    page.setDot(0, 0);
    struct Case { const char* orientation; bool mirror; bool invert; std::vector<std::string> rows; };
    // Rows go bottom-up unless flipped. The last case shows that the orientation must match in
    // case: "flipped" is read in the normal order, with the colours swapped by invert.
    for (const auto& c : {Case{"Normal", false, false, {";d", ";Ac"}}, Case{"Normal", true, false, {";d", ";cA"}},
                          Case{"Flipped", false, false, {";cA", ";d"}}, Case{"Flipped", true, false, {";Ac", ";d"}},
                          Case{"flipped", false, true, {";D", ";aC"}}}) {
        PrinterOptions o;
        o.orientation = c.orientation;
        o.mirror = c.mirror;
        o.invert = c.invert;
        EXPECT_EQ(fields(monarch({page}, o)), c.rows) << c.orientation << c.mirror << c.invert;
    }
}

TEST(MonarchGenerator, BatchModeAndTheRowLimitWarning) {
    // Cutter gives mode 2 whatever the sensing. Otherwise continuous stock, in either letter case,
    // gives 0 and the rest 1.
    for (auto [mode, sensing, m] : {std::tuple{"Cutter", "Continuous", 2}, {"Cutter", "Gap", 2}, {"Tear", "Continuous", 0},
                                    {"Tear", "CONTINUOUS", 0}, {"PeelOff", "Gap", 1}, {"Tear", "BlackMark", 1}}) {
        PrinterOptions o;
        o.operationMode = mode;
        o.edgeSensing = sensing;
        EXPECT_TRUE(monarch({filled(8, 1, 0)}, o).ends_with("{B1,1," + std::to_string(m) + ",1,1,0,C;|}")) << mode << sensing;
    }
    // 120 alternating dots: 121 characters with the ";", over the limit, still sent.
    const PrintImage busy = filled(120, 3, 0xAA);
    std::string s;
    const auto lines = logged([&] { s = monarch({busy, busy, filled(98, 1, 0x55)}); });
    EXPECT_EQ(fields(s).front().size(), 121u);
    // The two equal busy pages merge into one graphic, so its rows count once: 3, not 6.
    EXPECT_EQ(lines, (std::vector<std::string>{"[Monarch] WARNING: 3 graphic row(s) exceed the 100-char MPCL limit; "
                                               "heavily dithered/photographic content may be rejected by the printer."}));
    // 98 letters and the ";" are 99 characters: within the limit.
    EXPECT_TRUE(logged([&] { monarch({filled(98, 1, 0x55)}); }).empty());
    // One dot more makes 100 characters with the ";", and that already warns.
    EXPECT_FALSE(logged([&] { monarch({filled(99, 1, 0x55)}); }).empty());
    // Without a handler the job is the same.
    EXPECT_EQ(monarch({busy, busy}), s.substr(0, s.find("{G1", 4)));
}

TEST(MonarchGenerator, RoundTripGivesBackEveryDot) {
    const auto pages = roundTripPages();
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        expectSamePages(decodeMonarch(monarch(pages, o), o), pages, o, false, {3, 1, 1});
    }
}
