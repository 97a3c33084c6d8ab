#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/BrotherGenerator.h"
#include "platform/process/Process.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string brother(const std::vector<PrintImage>& pages, const PrinterOptions& o) {
    return job(BrotherGenerator{}, pages, o);
}

PrinterOptions ql(std::string model, std::vector<std::int64_t> resolution = {300}) {
    PrinterOptions o;
    o.language = "Brother";
    o.model = std::move(model);
    o.resolution = std::move(resolution);
    return o;
}

std::uint32_t le32(std::string_view b) {
    return static_cast<std::uint8_t>(b[0]) | static_cast<std::uint8_t>(b[1]) << 8 |
           static_cast<std::uint8_t>(b[2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[3])) << 24;
}

// One page of a job as the printer reads it.
struct BrotherPage {
    std::string mediaInfo; // the bytes after ESC i z (ten, or nine after 0x0E for the legacy envelope)
    std::string settings;  // ESC i M … up to the raster lines
    std::vector<std::string> lines;
    char end = 0;           // 0x0C or 0x1A
    std::uint32_t lineCount() const { return le32(std::string_view(mediaInfo).substr(mediaInfo.size() - 6, 4)); }
};

struct BrotherJob {
    std::size_t invalidate = 0;
    bool rasterMode = false;
    std::vector<BrotherPage> pages;
};

// Reads a job front to back, checking every command and line header.
BrotherJob decodeBrother(std::string_view bytes, bool legacy, bool pTouch) {
    BrotherJob j;
    JobReader r(bytes);
    while (r.skip(std::string(1, '\0'))) ++j.invalidate;
    r.expect("\x1B@");
    j.rasterMode = r.skip("\x1Bia\x01");
    EXPECT_EQ(j.rasterMode, !legacy);
    while (!r.atEnd() && !::testing::Test::HasFailure()) {
        BrotherPage p;
        if (!legacy) {
            r.expect("\x1BiS");
            r.expect("\x1Biz");
            p.mediaInfo = std::string(r.take(10));
            p.settings = std::string(r.take(17)); // ESC i M, ESC i A, ESC i K, ESC i d
            r.expect("M\0"s);
        } else {
            p.settings = std::string(r.take(8));
            r.expect("\x1Biz\x0E");
            p.mediaInfo = std::string(r.take(9));
            p.settings += std::string(r.take(5));
        }
        for (std::uint32_t h = 0; h < p.lineCount() && !::testing::Test::HasFailure(); ++h) {
            if (pTouch) {
                r.expect("G");
                const auto n = static_cast<std::uint8_t>(r.take(1)[0]);
                r.expect("\0"s);
                p.lines.emplace_back(r.take(n));
            } else {
                r.expect("g\0"s);
                const auto n = static_cast<std::uint8_t>(r.take(1)[0]);
                p.lines.emplace_back(r.take(n));
            }
        }
        p.end = r.take(1)[0];
        j.pages.push_back(std::move(p));
        if (p.end == 0x1A) break;
    }
    EXPECT_TRUE(r.atEnd()) << "bytes after the last page";
    return j;
}

bool lineDot(const std::string& line, std::int64_t d) {
    return (static_cast<std::uint8_t>(line[static_cast<std::size_t>(d / 8)]) >> (7 - d % 8) & 1) != 0;
}

// The page back from its raster lines: page column i is dot lastDot − i (the
// head takes a line's dots right to left); every dot outside those `width`
// dots must be white.
PrintImage pageFromLines(const BrotherPage& p, std::int64_t width, std::int64_t lastDot) {
    PrintImage page = PrintImage::blank(width, static_cast<std::int64_t>(p.lines.size()));
    for (std::int64_t y = 0; y < page.height; ++y) {
        const std::string& line = p.lines[static_cast<std::size_t>(y)];
        for (std::int64_t d = 0; d < static_cast<std::int64_t>(line.size()) * 8; ++d) {
            if (!lineDot(line, d)) continue;
            const std::int64_t x = lastDot - d;
            EXPECT_TRUE(x >= 0 && x < width) << "dot " << d << " outside the printed area in line " << y;
            page.setDot(x, y);
        }
    }
    return page;
}

} // namespace

TEST(BrotherGenerator, ModelProfiles) {
    struct Case { const char* name; bool pTouch, legacy; std::int64_t bytes, invalidate, extra; };
    for (const auto& c : std::initializer_list<Case>{
             {"QL 810W", false, false, 90, 400, 0},
             // The catalogue's names keep their hyphen.
             {"QL-800", false, false, 90, 400, 0},
             {"QL-810W", false, false, 90, 400, 0},
             {"QL-820NWB", false, false, 90, 400, 0},
             {"QL-820NWBc", false, false, 90, 400, 0},
             {"ql820nwb", false, false, 90, 400, 0},
             {"PT-P750W", true, false, 16, 200, 0},
             {"P-touch P900W", true, false, 70, 200, 0},
             {"PT-P950NW", true, false, 70, 200, 0},
             {"PTE550W", true, false, 90, 200, 0},
             {"QL-1110NWB", false, false, 162, 200, 44},
             {"QL-1060N", false, false, 162, 200, 44},
             {"QL-570", false, true, 90, 350, 0},
             {"QL 650TD", false, true, 90, 350, 0},
             {"QL-700", false, false, 90, 200, 0},
             {"", false, false, 90, 200, 0},
         }) {
        const auto m = BrotherGenerator::model(c.name);
        EXPECT_EQ(m.pTouch, c.pTouch) << c.name;
        EXPECT_EQ(m.legacy, c.legacy) << c.name;
        EXPECT_EQ(m.bytesPerLine, c.bytes) << c.name;
        EXPECT_EQ(m.invalidateBytes, c.invalidate) << c.name;
        EXPECT_EQ(m.extraLeftOffset, c.extra) << c.name;
        // The job starts with that many zero bytes, initialise and (but for
        // the legacy envelope) raster mode.
        const std::string s = brother({}, ql(c.name));
        const std::string start = std::string(static_cast<std::size_t>(c.invalidate), '\0') + "\x1B@" +
                                  (c.legacy ? "" : "\x1Bia\x01");
        EXPECT_EQ(s, start) << c.name;
    }
}

TEST(BrotherGenerator, DieCutTable) {
    struct Case { std::int64_t w0, w1, l0, l1, stated, width, length, left; };
    const Case rows[] = {
        {100, 104, 150, 156, 153, 1164, 1660, 12}, {100, 104, 160, 167, 164, 1200, 1822, 12},
        {100, 104, 84, 90, 87, 1164, 956, 12},     {100, 104, 49, 53, 51, 1164, 526, 12},
        {58, 64, 98, 102, 100, 696, 1109, 12},     {58, 64, 28, 31, 29, 696, 271, 12},
        {28, 30, 89, 91, 90, 306, 991, 6},         {37, 39, 89, 91, 90, 413, 991, 12},
        {16, 18, 53, 55, 54, 165, 566, 0},
    };
    for (const auto& c : rows) {
        for (auto [w, l] : {std::pair{c.w0, c.l0}, std::pair{c.w1, c.l1}}) {
            const auto label = BrotherGenerator::dieCutLabel(w, l);
            ASSERT_TRUE(label) << w << "x" << l;
            EXPECT_EQ(label->statedLength, c.stated);
            EXPECT_EQ(label->printableWidth, c.width);
            EXPECT_EQ(label->printableLength, c.length);
            EXPECT_EQ(label->leftOffset, c.left);
        }
        // Just outside each range no label matches.
        for (auto [w, l] : {std::pair{c.w0 - 1, c.l0}, std::pair{c.w1 + 1, c.l1}, std::pair{c.w0, c.l0 - 1},
                            std::pair{c.w1, c.l1 + 1}})
            EXPECT_FALSE(BrotherGenerator::dieCutLabel(w, l)) << w << "x" << l;
    }
    EXPECT_FALSE(BrotherGenerator::dieCutLabel(59, 94));
    EXPECT_FALSE(BrotherGenerator::dieCutLabel(0, 0));
    EXPECT_FALSE(BrotherGenerator::dieCutLabel(62, 103));
    EXPECT_FALSE(BrotherGenerator::dieCutLabel(105, 153));
}

TEST(BrotherGenerator, SmallJobByteForByte) {
    PrinterOptions o = ql("QL-700", {});
    o.edgeSensing = "Continuous";
    // 8 × 2: the left-most dot in the first row, the right-most in the second.
    const PrintImage page{8, 2, {0x80, 0x01}};
    std::string line0(90, '\0'), line1(90, '\0');
    line0[0] = '\x01'; // the head takes a line right to left: page column 0 is dot 7
    line1[0] = '\x80';
    const std::string want = std::string(200, '\0') + "\x1B@\x1Bia\x01" + "\x1BiS" +
                             hexBytes("1B 69 7A C6 0A 01 00 02 00 00 00 00 00") + hexBytes("1B 69 4D 00") +
                             hexBytes("1B 69 41 01") + hexBytes("1B 69 4B 00") + hexBytes("1B 69 64 23 00") + "M\0"s +
                             "g\0\x5A"s + line0 + "g\0\x5A"s + line1 + "\x1A";
    EXPECT_EQ(brother({page}, o), want);
}

TEST(BrotherGenerator, StandardLabelOnAQL820NWB) {
    // 62 × 100 mm at 300 dpi, all black.
    const PrintImage page = filled(732, 1181, 0xFF);
    LogLines log;
    const std::string s = brother({page}, ql("QL-820NWB"));
    const auto j = decodeBrother(s, false, false);
    ASSERT_EQ(j.pages.size(), 1u);
    const auto& p = j.pages[0];
    EXPECT_EQ(p.mediaInfo, hexBytes("CE 0B 3E 64 55 04 00 00 00 00")); // 62 mm, 100 mm, 1109 lines
    ASSERT_EQ(p.lines.size(), 1109u);
    // Printed width min(720 − 12, 696) = 696: dots 12 … 707 and no others.
    for (const auto& line : {p.lines.front(), p.lines.back()})
        for (std::int64_t d = 0; d < 720; ++d) ASSERT_EQ(lineDot(line, d), d >= 12 && d <= 707) << d;
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[Brother] QL-820NWB: 90 B/row, die-cut, 1 page(s)",
                               "[Brother] page 0: media die-cut 62x100mm, raster 1109 lines, 720-dot line"}));
    // The page is cropped around its middle: (1181 − 1109) / 2 = 36 rows off the top.
    PrintImage marked = PrintImage::blank(732, 1181);
    marked.setDot(0, 36);
    marked.setDot(0, 36 + 1108);
    const auto m = decodeBrother(brother({marked}, ql("QL-820NWB")), false, false).pages.at(0);
    // Column 0 of the page is scaled onto the last printed dot, 707.
    EXPECT_TRUE(lineDot(m.lines.front(), 707));
    EXPECT_TRUE(lineDot(m.lines.back(), 707));
}

TEST(BrotherGenerator, UnknownDieCutLabelKeepsItsSize) {
    // 59 × 94 mm: the length is outside 98 … 102.
    LogLines log;
    const auto j = decodeBrother(brother({filled(696, 1109, 0)}, ql("QL-820NWB")), false, false);
    ASSERT_EQ(j.pages.size(), 1u);
    EXPECT_EQ(j.pages[0].lines.size(), 1109u);
    EXPECT_EQ(j.pages[0].mediaInfo.substr(0, 4), hexBytes("CE 0B 3B 5E"));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1], "[Brother] page 0: media die-cut 59x94mm, raster 1109 lines, 720-dot line"
                              "  (unknown label \u2014 using computed size)");
}

TEST(BrotherGenerator, ContinuousPagesAreSqueezedToTheLineOnly) {
    PrinterOptions o = ql("QL-700");
    o.edgeSensing = "continuous";
    // 1000 dots are squeezed onto the 720-dot line; a 500-dot page keeps its width.
    struct Case { std::int64_t width, printed; char mm; };
    for (const auto& c : {Case{1000, 720, 85}, Case{500, 500, 42}}) {
        const auto p = decodeBrother(brother({filled(c.width, 3, 0xFF)}, o), false, false).pages.at(0);
        EXPECT_EQ(p.mediaInfo.substr(0, 4), hexBytes("C6 0A") + c.mm + '\0');
        for (std::int64_t d = 0; d < 720; ++d) ASSERT_EQ(lineDot(p.lines[1], d), d < c.printed) << c.width << ": " << d;
    }
    // Nearest neighbour: every page column i × W / Wp, so a single black
    // column lands on exactly one dot.
    PrintImage one = PrintImage::blank(1440, 1);
    one.setDot(2, 0);
    const auto p = decodeBrother(brother({one}, o), false, false).pages.at(0);
    for (std::int64_t d = 0; d < 720; ++d) EXPECT_EQ(lineDot(p.lines[0], d), d == 718) << d;
}

TEST(BrotherGenerator, PagesSettingsAndEnds) {
    PrinterOptions o = ql("QL-800");
    o.edgeSensing = "Continuous";
    o.operationMode = "Cutter";
    struct Case { std::int64_t interval, feed; std::vector<std::int64_t> resolution; std::string settings; };
    for (const auto& c : std::initializer_list<Case>{
             {0, -5, {300}, hexBytes("1B 69 4D 40 1B 69 41 01 1B 69 4B 08 1B 69 64 23 00")},
             {300, 10, {300}, hexBytes("1B 69 4D 40 1B 69 41 FF 1B 69 4B 08 1B 69 64 2D 00")},
             {7, 0, {300, 600}, hexBytes("1B 69 4D 40 1B 69 41 07 1B 69 4B 48 1B 69 64 23 00")},
             {1, 100000, {300}, hexBytes("1B 69 4D 40 1B 69 41 01 1B 69 4B 08 1B 69 64 FF FF")},
         }) {
        o.cutterInterval = c.interval;
        o.feedDistance = c.feed;
        o.resolution = c.resolution;
        const auto j = decodeBrother(brother({filled(16, 600, 0), filled(16, 600, 0)}, o), false, false);
        ASSERT_EQ(j.pages.size(), 2u);
        EXPECT_EQ(j.pages[0].settings, c.settings) << c.interval;
        // The page byte: 0 on the first page, 1 after; 0x0C between pages, 0x1A at the end.
        EXPECT_EQ(j.pages[0].mediaInfo[8], 0);
        EXPECT_EQ(j.pages[1].mediaInfo[8], 1);
        EXPECT_EQ(j.pages[0].end, 0x0C);
        EXPECT_EQ(j.pages[1].end, 0x1A);
    }
    // Lengths in millimetres use the vertical resolution: 600 rows are 25 mm
    // at 600 dpi, 51 mm at 300 (an unknown label states its own length).
    o.edgeSensing = "Gap";
    for (auto [resolution, mm] : {std::pair{std::vector<std::int64_t>{300, 600}, 25}, {{300}, 51}}) {
        o.resolution = resolution;
        EXPECT_EQ(decodeBrother(brother({filled(16, 600, 0)}, o), false, false).pages.at(0).mediaInfo[3], mm);
    }
}

TEST(BrotherGenerator, LegacyEnvelope) {
    PrinterOptions o = ql("QL-570");
    o.operationMode = "Cutter";
    o.edgeSensing = "Continuous";
    LogLines log;
    // One dot at column 10: shifted left by 0.5 mm (6 dots at 300 dpi) and
    // reversed across the page: dot (16 − 1 − 10) − 6 = −1 is off the line,
    // column 0 lands on dot 9.
    PrintImage page = PrintImage::blank(16, 2);
    page.setDot(10, 0);
    page.setDot(0, 1);
    const std::string s = brother({page}, o);
    const auto j = decodeBrother(s, true, false);
    EXPECT_EQ(j.invalidate, 350u);
    ASSERT_EQ(j.pages.size(), 1u);
    EXPECT_EQ(j.pages[0].settings, hexBytes("1B 69 4D 40 1B 69 4B 08 1B 69 64 23 00"));
    EXPECT_EQ(j.pages[0].mediaInfo, hexBytes("0A 01 00 02 00 00 00 00 00"));
    ASSERT_EQ(j.pages[0].lines.size(), 2u);
    EXPECT_EQ(j.pages[0].lines[0], std::string(90, '\0'));
    for (std::int64_t d = 0; d < 720; ++d) EXPECT_EQ(lineDot(j.pages[0].lines[1], d), d == 9) << d;
    EXPECT_EQ(log.lines().front(), "[Brother] QL-570: 90 B/row, continuous, 1 page(s), legacy QL envelope");

    // A standard label: 4.5 mm (53 rows at 300 dpi) skipped at the top.
    o.edgeSensing = "Gap";
    const auto label = decodeBrother(brother({filled(732, 1181, 0)}, o), true, false).pages.at(0);
    EXPECT_EQ(label.mediaInfo.substr(0, 3), hexBytes("0B 3E 64"));
    EXPECT_EQ(label.lines.size(), 1109u); // min(1109, 1181 − 53)
}

TEST(BrotherGenerator, RoundTripThroughTheRasterLines) {
    struct Printer { const char* model; std::int64_t dots, offset; bool pTouch; const PrintImage* page; };
    const Printer printers[] = {
        {"QL-820NWB", 720, 0, false, &label()},
        {"QL-1110NWB", 1296, 44, false, &label()},
        {"PT-P750W", 128, 0, true, &otherLabel()},
    };
    for (const auto& printer : printers)
        for (PrinterOptions o : roundTripOptions()) {
            SCOPED_TRACE(std::string(printer.model) + " " + o.orientation + (o.mirror ? " mirror" : ""));
            o.model = printer.model;
            o.edgeSensing = "Continuous";
            const std::vector<PrintImage> pages = {*printer.page, *printer.page};
            const auto j = decodeBrother(brother(pages, o), false, printer.pTouch);
            const std::int64_t W = printer.page->width;
            const std::int64_t lastDot = printer.pTouch ? printer.dots - 1 - printer.offset : printer.offset + W - 1;
            std::vector<PrintRun> decoded;
            for (const auto& p : j.pages) decoded.push_back({pageFromLines(p, W, lastDot), 1});
            expectSamePages(decoded, pages, o, true, {1, 1});
        }
}

TEST(BrotherGenerator, MalformedPageIsRefused) {
    EXPECT_FALSE(BrotherGenerator{}.generate({PrintImage{16, 2, {0xFF}}}, ql("QL-700")).has_value());
}

namespace {

// A one-page, one-bit black-ink CUPS raster (version 3: uncompressed rows,
// little-endian header), the input of the CUPS filters.
std::string cupsRaster(const PrintImage& page, std::uint32_t dpi) {
    std::string header(1796, '\0');
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    const auto w = static_cast<std::uint32_t>(page.width), h = static_cast<std::uint32_t>(page.height);
    put(276, dpi); // HWResolution
    put(280, dpi);
    put(340, 1); // NumCopies
    put(352, w * 72 / dpi); // PageSize in points
    put(356, h * 72 / dpi);
    put(372, w); // cupsWidth, cupsHeight
    put(376, h);
    put(384, 1); // bits per colour and per pixel
    put(388, 1);
    put(392, static_cast<std::uint32_t>(page.bytesPerRow()));
    put(400, 3); // CUPS_CSPACE_K: a set bit is ink
    put(420, 1); // cupsNumColors
    return "3SaR" + header + std::string(page.bitmap.begin(), page.bitmap.end());
}

} // namespace

TEST(BrotherGenerator, StartsAndLinesLikeThePtouchCupsFilter) {
    const char* filter = "/usr/lib/cups/filter/rastertoptch";
    if (!std::filesystem::exists(filter)) GTEST_SKIP() << "printer-driver-ptouch is not installed";
    // A QL-820NWB with a 62 mm roll at 300 dpi, with the options its PPD passes.
    const PrintImage page = labelPage(732, 400);
    brevanto::process::RunOptions run;
    run.input = cupsRaster(page, 300);
    run.timeLimit = std::chrono::seconds(30);
    auto peer = brevanto::process::run({filter, "Align=Right BytesPerLine=90 PixelXfer=ULP QL StatusNotification=1 "
                                      "TransferMode=1 LabelPreamble SoftwareMirror"},
                             run);
    ASSERT_TRUE(peer && peer->succeeded()) << (peer ? peer->errorOutput : peer.error().message);
    PrinterOptions o = ql("QL-820NWB");
    o.edgeSensing = "Continuous";
    const std::string ours = brother({page}, o);
    // Both: a block of zero bytes, then initialise and raster mode; every
    // raster line sent as "g" 0 90 (uncompressed, 90 bytes). The length of
    // the zero block differs: the filter always sends 350 bytes, this model's
    // profile 200.
    for (const std::string& job : {peer->output, ours}) {
        const auto start = job.find_first_not_of('\0');
        ASSERT_NE(start, std::string::npos);
        EXPECT_GE(start, 200u);
        EXPECT_EQ(job.substr(start, 6), "\x1B@\x1Bia\x01");
        EXPECT_GT(count(job, "g\0\x5A"s), 300);
        EXPECT_EQ(count(job, "G"s + '\x5A' + '\0'), 0);
        EXPECT_TRUE(job.ends_with("\x1A"));
    }
}
