/*
 * Checks the Brady job format in two ways: against exact byte strings for rows, headers and block
 * ends, and by decoding whole jobs back into pages. The decoder reads a job front to back,
 * rebuilds each page dot by dot from its run lengths and groups equal neighbours, so its result
 * can be compared with the pages that went in.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/BradyGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string brady(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(BradyGenerator{}, pages, o);
}

std::string rowsOf(const PrintImage& page) {
    std::vector<std::uint8_t> out;
    BradyGenerator::encodeRows(out, page.width, page.height, page.bitmap);
    return std::string(out.begin(), out.end());
}

// The explicit length keeps the zero bytes, at which a plain literal would be cut short.
const std::string dieCutHeader("\x1B\x1B\x00\x1BX\x00", 6);

// The labels of a job, one page per ESC M … ESC E block; equal neighbours
// counted as one run.
std::vector<PrintRun> decodeBrady(std::string_view bytes, std::int64_t width) {
    std::vector<PrintImage> pages;
    JobReader r(bytes);
    r.expect(dieCutHeader);
    // Only blocks opened with the byte 2 are read, so a job made with the Cutter mode, whose
    // blocks open with 1, can't be decoded here.
    while (r.skip(std::string_view("\x1BM\x02\x00", 4)) && !::testing::Test::HasFailure()) {
        std::vector<std::vector<bool>> rows;
        // The literal is split because E is a hex digit and would otherwise be read as part of the
        // \x escape.
        while (!r.skip("\x1B" "E")) {
            if (r.skip(std::string_view("\x1BZ\x01\x00", 4))) {
                rows.emplace_back(static_cast<std::size_t>(width), false);
                continue;
            }
            std::vector<bool> row;
            while (r.skip("\x1Bh")) {
                const auto n = static_cast<std::uint8_t>(r.take(1)[0]);
                r.expect(std::string_view("\0", 1));
                for (char c : r.take(n)) {
                    const auto b = static_cast<std::uint8_t>(c);
                    // The top bit is the colour and the low seven bits the run length less one:
                    // 0x8B is 12 black dots, 0x03 is 4 white ones.
                    row.insert(row.end(), (b & 0x7F) + 1u, (b & 0x80) != 0);
                }
                // Rows carry no end mark. A long row spans several ESC h chunks, so only reaching
                // the full width tells that the next chunk starts a new row.
                if (static_cast<std::int64_t>(row.size()) >= width) break;
            }
            EXPECT_EQ(static_cast<std::int64_t>(row.size()), width);
            // Without a full row the rest can't be lined up, and a longer one would set dots
            // beyond the page.
            if (row.size() != static_cast<std::size_t>(width)) return {};
            rows.push_back(std::move(row));
        }
        PrintImage page = PrintImage::blank(width, static_cast<std::int64_t>(rows.size()));
        for (std::size_t y = 0; y < rows.size(); ++y)
            for (std::size_t x = 0; x < rows[y].size(); ++x)
                if (rows[y][x]) page.setDot(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y));
        pages.push_back(std::move(page));
    }
    r.expect("\x1B" "D");
    EXPECT_TRUE(r.atEnd());
    return PrintRun::runs(pages);
}

} // namespace

TEST(BradyGenerator, RowsByteForByte) {
    // 4 white dots give 0x03, then 12 black ones 0x80 + 11 = 0x8B.
    EXPECT_EQ(rowsOf(PrintImage{16, 1, {0x0F, 0xFF}}), std::string("\x1Bh\x02\x00\x03\x8B", 6));
    // A run byte holds at most 128 dots, so 300 become 128 + 128 + 44, the last as 0x80 + 43 =
    // 0xAB.
    EXPECT_EQ(rowsOf(filled(300, 1, 0xFF)), std::string("\x1Bh\x03\x00\xFF\xFF\xAB", 7));
    PrintImage p = PrintImage::blank(201, 1);
    p.setDot(200, 0);
    // 200 white dots split into 128 (0x7F) and 72 (0x47), before the single black dot 0x80.
    EXPECT_EQ(rowsOf(p), std::string("\x1Bh\x03\x00\x7F\x47\x80", 7));
    // A white row is a one-row skip; a row that starts black has no white run first.
    EXPECT_EQ(rowsOf(filled(16, 2, 0)), std::string("\x1BZ\x01\x00\x1BZ\x01\x00", 8));
    // The six padding bits after dot 10 are not encoded: 2 black, then 8 white.
    EXPECT_EQ(rowsOf(PrintImage{10, 1, {0xC0, 0x00}}), std::string("\x1Bh\x02\x00\x81\x07", 6));
    // 300 one-dot runs are a chunk of 255 bytes and one of 45.
    const std::string busy = rowsOf(filled(300, 1, 0xAA));
    ASSERT_EQ(busy.size(), 4u + 255 + 4 + 45);
    EXPECT_EQ(busy.substr(0, 4), std::string("\x1Bh\xFF\x00", 4));
    // The second chunk starts at 4 + 255 = 259, and 0x2D is 45.
    EXPECT_EQ(busy.substr(259, 4), std::string("\x1Bh\x2D\x00", 4));
    EXPECT_EQ(rowsOf(PrintImage{0, 3, {}}), "");
}

TEST(BradyGenerator, HeadersAndCutByte) {
    PrinterOptions o;
    o.model = "i3300";
    // With no pages a job is just its header and the closing ESC D, which shows the header alone.
    EXPECT_EQ(brady({}, o), std::string("\x1BX\x00\x1B" "C\x00\x1B" "D", 8));
    o.model = "BBP33";
    EXPECT_EQ(brady({}, o), dieCutHeader + "\x1B" "D");
    o.edgeSensing = "CONTINUOUS";
    EXPECT_EQ(brady({}, o), std::string("\x1BX\x00\x1B" "D", 5));
    o = {};
    o.operationMode = "Cutter";
    // The byte after ESC M is 1 with the Cutter mode and 2 with Tear.
    EXPECT_EQ(brady({filled(8, 1, 0)}, o), dieCutHeader + std::string("\x1BM\x01\x00\x1BZ\x01\x00\x1B" "E\x1B" "D", 12));
    o.operationMode = "Tear";
    EXPECT_EQ(brady({filled(8, 1, 0)}, o), dieCutHeader + std::string("\x1BM\x02\x00\x1BZ\x01\x00\x1B" "E\x1B" "D", 12));
}

TEST(BradyGenerator, EveryCopyIsSentInFull) {
    const std::string s = brady(std::vector<PrintImage>(3, filled(16, 1, 0x0F)));
    EXPECT_EQ(count(s, "\x1BM"), 3);
    EXPECT_EQ(count(s, "\x1B" "E"), 3);
    // The same job whether the copies come as pages or as a run.
    auto fromRun = BradyGenerator{}.generateRuns({{filled(16, 1, 0x0F), 3}}, {});
    ASSERT_TRUE(fromRun);
    EXPECT_EQ(text(*fromRun), s);
}

TEST(BradyGenerator, RoundTripGivesBackEveryDot) {
    // A width of 603 is not a multiple of 8, so padding bits are covered too. The last label
    // equals the first three but isn't their neighbour, hence runs of 3, 1 and 1.
    const std::vector<PrintImage> pages = {label(), label(), label(), filled(603, 120, 0x5A), label()};
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        expectSamePages(decodeBrady(brady(pages, o), 603), pages, o, true, {3, 1, 1});
    }
}
