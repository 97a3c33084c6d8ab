/*
 * Checks the three kinds of DYMO job: classic LabelWriter, LabelWriter 550 and tape printers. The
 * model in the options decides which one is written, and each has its own decoder here, since they
 * differ in how they frame a label, skip blank lines and give its length. The decoders give back
 * pages, or dot lines for tape, which the round trip compares with the prepared source pages. The
 * last tests read status replies from the printer and check both the summary text and the reason
 * for a refused lock, for replies of any length up to 40 bytes.
 */
#include "GeneratorTestSupport.h"

#include <memory>
#include <random>
#include <set>
#include <tuple>

#include "BrevantoPrinting/generators/DymoGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

// Replaces the random number so that whole jobs can be compared. Its four bytes differ, so a wrong
// byte order would show: it is sent as 78 56 34 12.
constexpr std::uint32_t fixedJobNumber = 0x12345678;

std::string dymo(const std::vector<PrintImage>& pages, const PrinterOptions& o) {
    return job(DymoGenerator([] { return fixedJobNumber; }), pages, o);
}

PrinterOptions dymoOptions(std::string model) {
    PrinterOptions o;
    o.language = "DYMO";
    o.make = "DYMO";
    o.model = std::move(model);
    return o;
}

std::uint8_t u8(char c) { return static_cast<std::uint8_t>(c); }
// Reads a number with its low byte first by going from the last byte to the first: C0 02 00 00
// gives 0x2C0 = 704. Four bytes are the most that fit the result.
std::uint32_t le(std::string_view b) {
    std::uint32_t v = 0;
    for (std::size_t i = b.size(); i-- > 0;) v = v << 8 | u8(b[i]);
    return v;
}

// Classic LabelWriter: the page back from the rows, the skipped blank lines
// and the label length (less the feed after the label).
std::vector<PrintRun> decodeLabelWriter(std::string_view bytes, std::int64_t feed) {
    std::vector<PrintRun> pages;
    JobReader r(bytes);
    r.expect(std::string(100, '\x1B') + "\x1B@");
    while (!r.atEnd() && !::testing::Test::HasFailure()) {
        // The literal contains NUL bytes, which would end a plain C string, so it needs the s
        // suffix.
        r.expect("\x1BQ\0\0"s);
        r.expect("\x1B" "B");
        r.take(1);
        r.expect("\x1BL");
        const auto length = static_cast<std::int64_t>(u8(r.take(1)[0]) << 8 | u8(r.take(1)[0]));
        r.expect("\x1B" "D");
        const std::size_t B = u8(r.take(1)[0]);
        r.expect("\x1Bq");
        r.take(1);
        r.expect("\x1B");
        r.take(1);
        std::string rows;
        while (!r.skip("\x1B" "E") && !::testing::Test::HasFailure()) {
            // ESC f 1 n stands for n blank rows, which are put back here as n times B zero bytes.
            if (r.skip("\x1B" "f\x01")) rows += std::string(u8(r.take(1)[0]) * B, '\0');
            else {
                r.expect("\x16");
                rows += r.take(B);
            }
        }
        const std::int64_t height = length - feed;
        // The resize below would quietly cut off surplus rows, so they have to be caught first.
        EXPECT_LE(rows.size(), static_cast<std::size_t>(height) * B);
        rows.resize(static_cast<std::size_t>(height) * B, '\0'); // blank rows at the end are not sent
        pages.push_back({pageFromRows(static_cast<std::int64_t>(B) * 8, height, rows, false), 1});
    }
    return pages;
}

// LabelWriter 550: the label data headers and their rows.
std::vector<PrintRun> decodeLabelWriter550(std::string_view bytes, bool typeCommand) {
    std::vector<PrintRun> pages;
    JobReader r(bytes);
    // The opening commands come only in a job with pages; an empty one goes straight to the
    // closing ESC E and ESC Q.
    if (r.skip("\x1Bs")) {
        EXPECT_EQ(le(r.take(4)), fixedJobNumber);
        r.expect("\x1B" "C");
        r.take(1);
        r.expect("\x1Bh");
        // skip moves past the command if it is there, so this line checks it and also puts the
        // reader at the first label.
        EXPECT_EQ(r.skip("\x1BT\x10"), typeCommand);
    }
    // Labels are numbered from 1, and the loop ends at the first command that does not open
    // another label.
    for (std::uint32_t index = 1; r.skip("\x1BL") && !::testing::Test::HasFailure(); ++index) {
        r.take(2);
        r.expect("\x1Bn");
        EXPECT_EQ(le(r.take(2)), index);
        r.expect("\x1B" "D\x01\x02");
        // The row count comes before the width. The width is already a whole number of bytes, so a
        // 700-dot page comes back 704 dots wide.
        const std::int64_t height = le(r.take(4)), across = le(r.take(4));
        pages.push_back({pageFromRows(across, height, r.take(static_cast<std::size_t>(height * across / 8)), false), 1});
        r.expect("\x1BG");
    }
    r.expect("\x1B" "E\x1BQ");
    EXPECT_TRUE(r.atEnd());
    return pages;
}

// Tape printers: every dot line (12 bytes) of each label, split at ESC E;
// ESC B and ESC D set where the next SYN's bytes go and how many there are.
std::vector<std::vector<std::string>> decodeTape(std::string_view bytes) {
    // Starts with one open label, so a job without any ESC E still gives its lines as a single
    // label.
    std::vector<std::vector<std::string>> labels(1);
    JobReader r(bytes);
    r.expect(std::string(12, '\0') + "\x1B" "C\0"s);
    // Both values hold until they are set again, because a SYN carries nothing but data.
    std::size_t tab = 0, width = 0;
    while (!r.atEnd() && !::testing::Test::HasFailure()) {
        if (r.skip("\x1B" "B")) tab = u8(r.take(1)[0]);
        else if (r.skip("\x1B" "D")) width = u8(r.take(1)[0]);
        else if (r.skip("\x1B" "E")) labels.emplace_back();
        else {
            r.expect("\x16");
            EXPECT_LE(tab + width, 12u);
            // Bytes outside the sent part stay white, so a SYN after ESC D 0 adds a blank line and
            // takes no data.
            std::string line(12, '\0');
            const std::string_view data = r.take(width);
            std::copy(data.begin(), data.end(), line.begin() + static_cast<std::ptrdiff_t>(tab));
            labels.back().push_back(line);
        }
    }
    // The ESC E after the last label opened another one that got no lines.
    if (labels.back().empty()) labels.pop_back();
    return labels;
}

// Dot 0 is the highest bit of the first byte; dot 12 is bit 3 of the second.
bool tapeDot(const std::string& line, std::int64_t d) { return (u8(line[static_cast<std::size_t>(d / 8)]) >> (7 - d % 8) & 1) != 0; }

std::size_t countBlankLines(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to && i < lines.size(); ++i) n += lines[i] == std::string(12, '\0');
    return n;
}

} // namespace

TEST(DymoGenerator, FamiliesHeadsAndTypeCommand) {
    using F = DymoGenerator::Family;
    // The word LabelWriter does not settle the family: the tape side of the Duo counts as a tape
    // printer.
    EXPECT_EQ(DymoGenerator::modelFamily("LabelWriter 450 Duo Tape"), F::tape);
    EXPECT_EQ(DymoGenerator::modelFamily("LabelManager PnP"), F::tape);
    EXPECT_EQ(DymoGenerator::modelFamily("Label Point 350"), F::tape);
    EXPECT_TRUE(DymoGenerator::isLabelWriter550("Dymo", "LabelWriter 550 Turbo"));
    EXPECT_FALSE(DymoGenerator::isLabelWriter550("ZPL", "LabelWriter 550"));
    EXPECT_FALSE(DymoGenerator::isLabelWriter550("DYMO", "LabelWriter 450"));
    EXPECT_EQ(std::string(DymoGenerator::statusRequest().begin(), DymoGenerator::statusRequest().end()), "\x1B" "A\x01");

    // 5XL: a 1248-dot head and ESC T; Wireless: 672 dots, no ESC T.
    const PrintImage wide = filled(1000, 2, 0);
    // The 1000-dot page fits on the 5XL head but is wider than 672 dots, so the other two models
    // each log one warning.
    for (auto [model, type, warns] : {std::tuple{"LabelWriter 5XL", true, false},
                                      std::tuple{"LabelWriter Wireless", false, true},
                                      std::tuple{"LabelWriter 550", true, true}}) {
        // A new log for each model keeps the count to the warnings of this one job.
        LogLines log;
        const std::string s = dymo({wide}, dymoOptions(model));
        EXPECT_EQ(s.find("\x1BT\x10") != std::string::npos, type) << model;
        EXPECT_EQ(log.lines().size(), warns ? 1u : 0u) << model;
        EXPECT_EQ(decodeLabelWriter550(s, type).size(), 1u);
    }
}

TEST(DymoGenerator, ClassicJobByteForByte) {
    PrinterOptions o = dymoOptions("LabelWriter 450");
    // 16 × 3: ink, blank, ink.
    const PrintImage page{16, 3, {0xF0, 0x0F, 0x00, 0x00, 0x80, 0x01}};
    // The length 00 1C is 28: 3 rows plus a feed of 25. ESC D gives 2 bytes per row, and the blank
    // middle row is sent as ESC f 1 1 instead of a SYN with zeros.
    const std::string want = std::string(100, '\x1B') + "\x1B@" + hexBytes("1B 51 00 00 1B 42 00 1B 4C 00 1C") +
                             hexBytes("1B 44 02 1B 71 31 1B 63") + hexBytes("16 F0 0F 1B 66 01 01 16 80 01 1B 45");
    EXPECT_EQ(dymo({page}, o), want);
    EXPECT_EQ(dymo({}, o), std::string(100, '\x1B') + "\x1B@");
}

TEST(DymoGenerator, ClassicBlankRunsAndSettings) {
    PrinterOptions o = dymoOptions("LabelWriter 450 Turbo");
    PrintImage page = PrintImage::blank(24, 603);
    // The ink sits in row 600, so 600 blank rows come first. One command covers at most 255, which
    // gives 255 + 255 + 90 (5A). Dot 3 is the bit 0x10, and the two blank rows after it are not
    // sent.
    page.setDot(3, 600);
    const std::string s = dymo({page}, o);
    const std::string run = hexBytes("1B 63 1B 66 01 FF 1B 66 01 FF 1B 66 01 5A 16 10 00 00 1B 45");
    EXPECT_TRUE(s.ends_with(run)) << JobReader::printable(s.substr(s.size() - 30));

    // Returns the bytes after a command: two for the length, one for the others. The search begins
    // after the 102 bytes of the opening, which are nearly all ESC, and the page is all 0xFF so
    // that its data can't look like a command.
    auto field = [&](const PrinterOptions& options, std::string_view command) {
        const std::string job = dymo({filled(16, 2, 0xFF)}, options);
        const auto at = job.find(command, 102);
        EXPECT_NE(at, std::string::npos) << JobReader::printable(command);
        return job.substr(at + command.size(), command == "\x1BL" ? 2 : 1);
    };
    struct Case { std::string edge; std::vector<std::int64_t> resolution; std::string length; };
    // The feed is an eighth of the vertical resolution, rounded down: 300 / 8 gives 37. At 63 dpi
    // it would be 7 but comes out as 8. Continuous media is recognised in either case here and
    // always gets FF FF.
    for (const auto& c : std::initializer_list<Case>{{"Continuous", {203}, hexBytes("FF FF")},
                                                     {"CONTINUOUS", {}, hexBytes("FF FF")},
                                                     {"Gap", {}, hexBytes("00 1B")},         // 2 + 25
                                                     {"Gap", {300}, hexBytes("00 27")},      // 2 + 37
                                                     {"Gap", {203, 63}, hexBytes("00 0A")},  // 2 + 8
                                                     {"Gap", {600, 64}, hexBytes("00 0A")}}) { // 2 + 64 / 8
        o.edgeSensing = c.edge;
        o.resolution = c.resolution;
        EXPECT_EQ(field(o, "\x1BL"), c.length) << c.edge;
    }
    // The offset is sent in whole bytes: 17 dots give 2. Negative offsets become 0, and 4000 / 8 =
    // 500 is cut to the 255 that one byte holds.
    for (auto [offset, tab] : {std::pair{-5, 0}, {-8, 0}, {-7, 0}, {17, 2}, {4000, 255}}) {
        o.offsetX = offset;
        EXPECT_EQ(u8(field(o, "\x1B" "B")[0]), tab) << offset;
    }
    // The letter changes at 8, 16 and 25, and negative densities use the lowest one.
    for (auto [density, letter] : {std::pair{-3, 'c'}, {7, 'c'}, {8, 'd'}, {15, 'd'}, {16, 'e'}, {24, 'e'}, {25, 'g'}}) {
        o.density = density;
        EXPECT_EQ(field(o, "\x1Bq1\x1B")[0], letter) << density;
    }
    o.head = "Right";
    EXPECT_EQ(field(o, "\x1Bq"), "2");
    // A row of 300 bytes is sent whole; ESC D says at most 255.
    const std::string widest = dymo({filled(2400, 1, 0xFF)}, o);
    EXPECT_NE(widest.find("\x1B" "D\xFF\x1Bq"), std::string::npos);
    EXPECT_NE(widest.find("\x16" + std::string(300, '\xFF') + "\x1B" "E"), std::string::npos);
}

TEST(DymoGenerator, LabelWriter550Job) {
    PrinterOptions o = dymoOptions("LabelWriter 550");
    LogLines log;
    const std::string s = dymo({filled(700, 2, 0xFF), filled(700, 1, 0)}, o);
    // The width is rounded up to whole bytes before it is compared with the head, so 700 dots are
    // reported as 704, once for each of the two pages, the blank one included.
    EXPECT_EQ(log.lines(), (std::vector<std::string>(2, "[Dymo] WARNING: image is 704 dots across the head; the 550 "
                                                        "print head is 672 dots \u2014 wide content will be clipped. "
                                                        "Check the label size.")));
    // 87 full bytes cover 696 dots, so 4 dots of ink remain for the last byte.
    const std::string inkRow = std::string(87, '\xFF') + '\xF0'; // the 4 dots after the last one stay white
    // ESC s once with the job number, density 80 %, ESC h, ESC T; per page
    // ESC L (H + 300, high byte first), ESC n from 1, the data header.
    const std::string want = hexBytes("1B 73 78 56 34 12 1B 43 50 1B 68 1B 54 10") + hexBytes("1B 4C 01 2E 1B 6E 01 00") +
                             hexBytes("1B 44 01 02 02 00 00 00 C0 02 00 00") + inkRow + inkRow + "\x1BG" +
                             hexBytes("1B 4C 01 2D 1B 6E 02 00") + hexBytes("1B 44 01 02 01 00 00 00 C0 02 00 00") +
                             std::string(88, '\0') + "\x1BG" + "\x1B" "E\x1BQ";
    // The lengths are 2 + 300 = 0x012E and 1 + 300 = 0x012D, while the row count, the width and
    // the label index have their low byte first. The blank page is sent in full, with 88 zero
    // bytes.
    EXPECT_EQ(s, want);
    EXPECT_EQ(dymo({}, o), "\x1B" "E\x1BQ");

    auto length = [&](const PrinterOptions& options, std::int64_t height) {
        const std::string job = dymo({filled(8, height, 0)}, options);
        const auto at = job.find("\x1BL");
        return u8(job[at + 2]) << 8 | u8(job[at + 3]);
    };
    o.resolution = {203};
    // 300 lines are added at 203 dpi, and 600 when the vertical resolution is 600.
    EXPECT_EQ(length(o, 10), 310);
    o.resolution = {300, 600};
    EXPECT_EQ(length(o, 10), 610);
    o.resolution = {};
    // 65500 + 300 does not fit in 16 bits. The length stops at FFFE, because FFFF is the value for
    // continuous media.
    EXPECT_EQ(length(o, 65500), 0xFFFE);
    o.edgeSensing = "continuous";
    EXPECT_EQ(length(o, 10), 0xFFFF);
    for (auto [density, percent] : {std::pair{0, 80}, {8, 90}, {16, 100}, {25, 120}}) {
        o.density = density;
        // Byte 8 is the density: ESC s and the job number take six bytes, ESC C two more. The
        // steps lie at the same densities as the letters of the classic models.
        EXPECT_EQ(u8(dymo({filled(8, 1, 0)}, o)[8]), percent) << density;
    }
}

TEST(DymoGenerator, JobNumbersComeFromTheRandomSource) {
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t n = DymoGenerator::randomJobNumber();
        EXPECT_NE(n, 0u);
        seen.insert(n);
    }
    // Equal draws can happen by chance, so the test asks only that the 16 numbers are not all the
    // same.
    EXPECT_GT(seen.size(), 1u);
    // The default generator draws one per job.
    const auto a = DymoGenerator{}.generate({filled(8, 1, 0)}, dymoOptions("LabelWriter 550"));
    ASSERT_TRUE(a);
    // The bytes after ESC s are random here, so the comparison ends before them.
    EXPECT_EQ(a->at(0), 0x1B);
    EXPECT_EQ(a->at(1), 's');
}

TEST(DymoGenerator, TapeMarginsAndLines) {
    PrinterOptions o = dymoOptions("LabelManager 420P");
    // Continuous media keeps the job short: no leader lines and no filling up to 208 lines, just
    // the rows and the 55 lines after them.
    o.edgeSensing = "Continuous";
    o.operationMode = "Cutter";
    // 64 dots: a 16-dot margin, data from byte 2.
    const std::string s64 = dymo({filled(64, 1, 0xFF)}, o);
    // The margin is (96 - 64) / 2 = 16 dots, which is 2 whole bytes, so ESC B 2 moves the data and
    // the row itself goes out unshifted.
    EXPECT_EQ(s64, std::string(12, '\0') + "\x1B" "C\0"s + hexBytes("1B 42 02 1B 44 08 16") + std::string(8, '\xFF') +
                       hexBytes("1B 44 00") + std::string(55, '\x16') + "\x1B" "E");
    // 68 dots (9 bytes): a 12-dot margin, the data shifted by a byte and a half.
    const auto lines = decodeTape(dymo({filled(68, 1, 0xFF)}, o));
    ASSERT_EQ(lines.size(), 1u);
    // The margin comes from the 72 dots of the 9 bytes: (96 - 72) / 2 = 12. The 68 dots of ink
    // therefore end at dot 79, and the padding after them stays white.
    for (std::int64_t d = 0; d < 96; ++d) EXPECT_EQ(tapeDot(lines[0][0], d), d >= 12 && d < 80) << d;
    // Blank lines in the middle: ESC D 0 and a SYN each; the next ink line
    // sends ESC D again although its width did not change.
    PrintImage gap = filled(64, 4, 0xFF);
    // Each row has 8 bytes, so this clears rows 1 and 2 and leaves ink before and after them.
    std::fill(gap.bitmap.begin() + 8, gap.bitmap.begin() + 24, 0);
    const std::string mid = dymo({gap}, o);
    EXPECT_NE(mid.find(hexBytes("16 FF FF FF FF FF FF FF FF 1B 44 00 16 16 1B 44 08 16")), std::string::npos);
    // Past 12 bytes only the first 12 are used.
    const auto wide = decodeTape(dymo({filled(200, 1, 0xFF)}, o));
    EXPECT_EQ(wide.at(0).at(0), std::string(12, '\xFF'));
}

TEST(DymoGenerator, TapeLeadersTrailersAndTearOff) {
    PrinterOptions o = dymoOptions("LabelManager 280");
    o.operationMode = "Cutter";
    const std::vector<PrintImage> pages = {filled(64, 10, 0xFF), filled(64, 140, 0xFF)};
    const auto labels = decodeTape(dymo(pages, o));
    ASSERT_EQ(labels.size(), 2u);
    // 20 leader lines, the rows, up to 208 lines (75 after a long page), 55 more.
    EXPECT_EQ(labels[0].size(), 20u + 208u + 55u);
    EXPECT_EQ(labels[1].size(), 20u + 140u + 75u + 55u);
    EXPECT_EQ(countBlankLines(labels[0], 0, 20), 20u);
    EXPECT_EQ(countBlankLines(labels[0], 20, 30), 0u);

    o.operationMode = "Tear";
    const std::string torn = dymo(pages, o);
    EXPECT_EQ(torn.find("\x1B" "E"), std::string::npos);
    const auto one = decodeTape(torn);
    ASSERT_EQ(one.size(), 1u);
    // Without a cutter both pages form one strip: the 20 leader lines and the 55 last lines appear
    // once, and 75 blank lines part the pages.
    EXPECT_EQ(one[0].size(), 20u + 208u + 75u + 140u + 75u + 55u);
    EXPECT_EQ(countBlankLines(one[0], 228, 228 + 75), 75u);
    // A page without rows is a 208-line label.
    o.operationMode = "Cutter";
    EXPECT_EQ(decodeTape(dymo({PrintImage::blank(64, 0)}, o)).at(0).size(), 20u + 208u + 55u);
    EXPECT_EQ(dymo({}, o), std::string(12, '\0') + "\x1B" "C\0"s);
}

TEST(DymoGenerator, RowsAndBlankLines) {
    PrinterOptions o;
    const PrintImage page{10, 2, {0xC0, 0x40, 0x00, 0x80}};
    EXPECT_EQ(DymoGenerator::rasterRows(page, o, true), (std::vector<Bytes>{{0xC0, 0x40}, {0x00, 0x80}}));
    o.invert = true;
    // The 10 dots change, but the 6 padding bits of the second byte stay 0: C0 40 becomes 3F 80.
    EXPECT_EQ(DymoGenerator::rasterRows(page, o, true), (std::vector<Bytes>{{0x3F, 0x80}, {0xFF, 0x40}}));
    // With false the finished bytes are complemented as a whole, padding included, so 3F 80 turns
    // into C0 7F.
    EXPECT_EQ(DymoGenerator::rasterRows(page, o, false), (std::vector<Bytes>{{0xC0, 0x7F}, {0x00, 0xBF}}));
    o.invert = false;
    o.orientation = "Flipped";
    // A half turn reverses the order of the rows and the dots in each: dot 8 of the last row
    // becomes dot 1 of the first, 0x40.
    EXPECT_EQ(DymoGenerator::rasterRows(page, o, true), (std::vector<Bytes>{{0x40, 0x00}, {0x80, 0xC0}}));
    o.mirror = true;
    // The mirror undoes the reversal within the rows, so only their order stays changed.
    EXPECT_EQ(DymoGenerator::rasterRows(page, o, true), (std::vector<Bytes>{{0x00, 0x80}, {0xC0, 0x40}}));
    EXPECT_TRUE(DymoGenerator::rasterRows(PrintImage::blank(0, 5), o, true).empty());
    // Two rows of 16 dots need 4 bytes and there is 1, so no rows come back; a whole job with this
    // page is refused below.
    EXPECT_TRUE(DymoGenerator::rasterRows(PrintImage{16, 2, {0xFF}}, o, true).empty());

    Bytes job = {0x01};
    DymoGenerator::appendBlankLines(0, job);
    DymoGenerator::appendBlankLines(-3, job);
    // Zero and negative counts must add nothing, not even the ESC D 0.
    EXPECT_EQ(job, Bytes{0x01});
    DymoGenerator::appendBlankLines(2, job);
    // ESC D 0 is sent once for the whole stretch, then one SYN per line.
    EXPECT_EQ(job, (Bytes{0x01, 0x1B, 'D', 0x00, 0x16, 0x16}));
    EXPECT_FALSE(DymoGenerator{}.generate({PrintImage{16, 2, {0xFF}}}, dymoOptions("LabelWriter 450")).has_value());
}

TEST(DymoGenerator, RoundTripsThroughEachFamily) {
    const PrintImage tapePage = labelPage(90, 120);
    for (PrinterOptions o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        const std::vector<PrintImage> pages = {label(), otherLabel()};
        o.model = "LabelWriter 450";
        o.resolution = {300};
        // The 37 is the feed at 300 dpi, which the decoder takes off the label length to get the
        // page height. Each page is a label of its own, hence the count of 1 for both.
        expectSamePages(decodeLabelWriter(dymo(pages, o), 37), pages, o, true, {1, 1});
        o.model = "LabelWriter 5XL";
        expectSamePages(decodeLabelWriter550(dymo(pages, o), true), pages, o, true, {1, 1});

        o.model = "LabelManager PnP";
        o.operationMode = "Cutter";
        const std::vector<PrintImage> tape = {tapePage, tapePage};
        const auto labels = decodeTape(dymo(tape, o));
        // The two tape pages are equal and must still come out as two labels, since equal pages
        // are not merged into a count.
        ASSERT_EQ(labels.size(), 2u);
        const PrintImage want = PrintImage::prepared(tapePage, o);
        const std::int64_t margin = (96 - 96) / 2; // 90 dots take all 12 bytes
        for (const auto& lines : labels) {
            ASSERT_EQ(lines.size(), 20u + 208u + 55u);
            // Differences are added up, so a faulty page gives one failure and not one per dot.
            // The rows start after the 20 leader lines, and dots to the right of the page must be
            // white.
            std::int64_t differing = 0;
            for (std::int64_t y = 0; y < want.height; ++y)
                for (std::int64_t x = 0; x < 96; ++x)
                    differing += tapeDot(lines[static_cast<std::size_t>(20 + y)], x + margin) !=
                                 (x < want.width && want.dot(x, y));
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST(DymoGenerator, StatusReplies) {
    // Builds a reply of zeros with single bytes set. An all-zero reply of 11 bytes means no
    // refusal, so each test has to set only what it is about.
    auto reply = [](std::size_t size, std::initializer_list<std::pair<std::size_t, std::uint8_t>> set = {}) {
        Bytes r(size, 0);
        for (auto [at, v] : set) r.at(at) = v;
        return r;
    };
    using R = DymoGenerator::LockRefusal;
    EXPECT_EQ(DymoGenerator::statusSummary(reply(29, {{10, 5}})), "print=0 job=0 bay=5 error=0 labelsLeft=0");
    EXPECT_EQ(DymoGenerator::lockRefusalReason(reply(29, {{10, 5}})), (R{"the label roll is empty", true}));
    EXPECT_EQ(DymoGenerator::lockRefusalReason(reply(11)), std::nullopt);
    EXPECT_EQ(DymoGenerator::lockRefusalReason(reply(10)), (R{"short status reply (10 bytes)", false}));
    EXPECT_EQ(DymoGenerator::lockRefusalReason(reply(0)), (R{"no status reply", false}));
    EXPECT_EQ(DymoGenerator::statusSummary(reply(0)), "no status reply");
    EXPECT_EQ(DymoGenerator::statusSummary(reply(10)), "short reply (10 bytes)");
    // Only the low three bits of byte 0 count, so 0xF9 reads as 1, and only the low four of byte
    // 10, so 0x3C reads as 12. The job number has its low byte first: 4 + 0x01000000 = 16777220.
    EXPECT_EQ(DymoGenerator::statusSummary(reply(11, {{0, 0xF9}, {1, 0x04}, {4, 0x01}, {10, 0x3C}})),
              "print=1 job=16777220 bay=12");
    // The error number fills bytes 23 to 26, so it appears from 27 bytes on; labelsLeft needs
    // bytes 27 and 28 as well.
    EXPECT_EQ(DymoGenerator::statusSummary(reply(27, {{23, 0xFF}, {24, 0xFF}, {25, 0xFF}, {26, 0xFF}})),
              "print=0 job=0 bay=0 error=4294967295");
    EXPECT_EQ(DymoGenerator::statusSummary(reply(64, {{27, 0x34}, {28, 0x12}})),
              "print=0 job=0 bay=0 error=0 labelsLeft=4660");

    struct Case { std::uint8_t print, bay; std::uint32_t job; std::optional<R> result; };
    // The bay is looked at first, then the print status, then the job number. Bays 4 and 6 are no
    // reason to refuse, so those two cases fall through to the print status. In the last case the
    // set bits all lie outside the masks, and nothing is refused.
    for (const auto& c : std::initializer_list<Case>{
             {0, 1, 0, R{"the label bay is open", true}},
             {0, 2, 0, R{"no labels are loaded", true}},
             {0, 3, 0, R{"the labels are not inserted properly", true}},
             {1, 0x19, 7, R{"the labels are jammed", true}}, // the bay wins over the print status
             {0, 10, 0, R{"the labels aren\u2019t authentic DYMO labels (the 550 only prints labels with a valid NFC tag)", true}},
             {1, 0, 0, R{"printer is printing", false}},
             {2, 4, 0, R{"printer reports an error", false}},
             {3, 6, 0, R{"a job is being cancelled", false}},
             {0x0C, 0, 0, R{"printer is waking from standby", false}},
             {0, 0, 0x01020304, R{"printer is locked (status 0, job 16909060)", false}},
             {7, 0, 0, R{"printer is locked (status 7, job 0)", false}},
             {0xF8, 0xF0, 0, std::nullopt},
         }) {
        Bytes r = reply(11, {{0, c.print}, {10, c.bay}});
        // The number goes into bytes 1 to 4, low byte first.
        for (int i = 0; i < 4; ++i) r[1 + i] = static_cast<std::uint8_t>(c.job >> (8 * i));
        EXPECT_EQ(DymoGenerator::lockRefusalReason(r), c.result) << int(c.print) << "/" << int(c.bay);
    }
}

TEST(DymoGenerator, StatusRepliesFromAnyBytes) {
    // Random replies of every length up to 40 bytes, each also cut short at
    // every length, read from a buffer exactly that long (the sanitizers
    // catch a read past its end).
    std::mt19937 random(21);
    // The seed is fixed, so a failing reply comes up again in the next run.
    for (int round = 0; round < 400; ++round) {
        Bytes full(static_cast<std::size_t>(random() % 41));
        for (auto& b : full) b = static_cast<std::uint8_t>(random());
        for (std::size_t n = 0; n <= full.size(); ++n) {
            const auto exact = std::make_unique<std::uint8_t[]>(n + 1);
            std::copy_n(full.begin(), n, exact.get());
            const std::span<const std::uint8_t> r(exact.get(), n);
            const std::string summary = DymoGenerator::statusSummary(r);
            const auto refusal = DymoGenerator::lockRefusalReason(r);
            if (n == 0) EXPECT_EQ(summary, "no status reply");
            else if (n < 11) {
                EXPECT_EQ(summary, "short reply (" + std::to_string(n) + " bytes)");
                ASSERT_TRUE(refusal);
                EXPECT_FALSE(refusal->mediaProblem);
            } else {
                EXPECT_TRUE(summary.starts_with("print=" + std::to_string(r[0] & 7) + " ")) << summary;
                EXPECT_EQ(summary.find("labelsLeft=") != std::string::npos, n >= 29);
                EXPECT_EQ(summary.find("error=") != std::string::npos, n >= 27);
                // States the rule a second time, apart from the code under test: the lock is
                // granted only if the print status and all four job number bytes are 0 and the bay
                // is not one of the six values that stand for a media problem.
                EXPECT_EQ(refusal.has_value(), !((r[0] & 7) == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0 && r[4] == 0 &&
                                                 !std::set<int>{1, 2, 3, 5, 9, 10}.contains(r[10] & 15)));
            }
        }
    }
}
