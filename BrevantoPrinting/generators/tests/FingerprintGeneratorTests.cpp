/*
 * Checks Fingerprint jobs, which open with one fixed preamble and then carry, for each run of
 * equal pages, a setup file, a run-length coded image and a print command with the count. The row
 * coding is tested on its own first, since the image inside a job is built from it. Whole jobs are
 * then compared byte for byte, by the lines that depend on the settings, and by decoding them back
 * into pages. Pages without dots leave no trace in the job, and a page with more rows than 16 bits
 * can hold is refused.
 */
#include "GeneratorTestSupport.h"

#include "BrevantoPrinting/generators/FingerprintGenerator.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

namespace {

std::string fingerprint(const std::vector<PrintImage>& pages, const PrinterOptions& o = {}) {
    return job(FingerprintGenerator{}, pages, o);
}

// Sent once per job, before the first label, and sent even when there is nothing to print.
const std::string preamble =
    "'Brevanto Print:1.0:DP\r\nINPUT OFF\r\nVERBOFF\r\nINPUT ON\r\nSYSVAR(48) = 0\r\n"
    "ERROR 15,\"FONT NOT FOUND\"\r\nERROR 18,\"DISK FULL\"\r\nERROR 26,\"PARAMETER TOO LARGE\"\r\n"
    "ERROR 27,\"PARAMETER TOO SMALL\"\r\nERROR 37,\"CUTTER DEVICE NOT FOUND\"\r\n"
    "ERROR 1003,\"FIELD OUT OF LABEL\"\r\nSYSVAR(35)=0\r\n";

std::string rowsOf(const PrintImage& page) {
    std::vector<std::uint8_t> out;
    FingerprintGenerator::encodeRows(out, page.width, page.height, page.bitmap);
    return std::string(out.begin(), out.end());
}

// Run lengths back into a page of `width` dots.
PrintImage pageFromRuns(std::int64_t width, std::int64_t height, std::string_view data) {
    PrintImage page = PrintImage::blank(width, height);
    JobReader r(data);
    for (std::int64_t y = 0; y < height && !::testing::Test::HasFailure(); ++y) {
        r.expect("\xFF");
        std::int64_t x = 0;
        bool black = false;
        std::size_t runs = 0;
        while (!r.atEnd() && static_cast<std::uint8_t>(r.rest()[0]) != 0xFF) {
            const auto n = static_cast<std::uint8_t>(r.take(1)[0]);
            EXPECT_LE(n, 127);
            for (int i = 0; i < n; ++i, ++x) page.setDot(x, y, black);
            black = !black;
            ++runs;
        }
        EXPECT_EQ(x, width) << "row " << y;
        // Colours alternate from white, so an odd number of runs means the row also ends in white,
        // if need be with a run of 0.
        EXPECT_EQ(runs % 2, 1u) << "a row starts and ends with a white run";
        r.expect("\xFF");
    }
    EXPECT_TRUE(r.atEnd());
    return page;
}

std::vector<PrintRun> decodeFingerprint(std::string_view bytes) {
    std::vector<PrintRun> runs;
    JobReader r(bytes);
    r.expect(preamble);
    while (!r.atEnd() && !::testing::Test::HasFailure()) {
        r.expect("OPEN \"tmp:setup.sys\" FOR OUTPUT AS #1\r\n");
        // The print position between PP and the colon is skipped, so the round trip does not check
        // offsets.
        r.until("OPTIMISE \"BATCH\" ON\r\nPP");
        r.until(":PRBUF ");
        const auto size = r.number();
        r.expect("\r\n");
        // The image is taken by its announced size and not up to a line end, because runs of 13
        // and 10 dots would look like one.
        const std::string_view image = r.take(static_cast<std::size_t>(size));
        const auto u8 = [&](std::size_t i) { return static_cast<std::int64_t>(static_cast<std::uint8_t>(image[i])); };
        EXPECT_EQ(image.substr(0, 2), "\x40\x02");
        // Width and height are high byte first, the reverse of the ESC/POS counts: 00 0A is 10.
        const std::int64_t width = u8(2) << 8 | u8(3), height = u8(4) << 8 | u8(5);
        PrintImage page = pageFromRuns(width, height, image.substr(6));
        r.expect("\r\nLAYOUT RUN \"\"\r\nPF");
        // PF without a number prints one copy; a space and a count follow for more.
        const std::int64_t count = r.skip(" ") ? r.number() : 1;
        r.expect("\r\nPRINT KEY OFF\r\n");
        runs.push_back({std::move(page), count});
    }
    return runs;
}

} // namespace

TEST(FingerprintGenerator, RowsByteForByte) {
    EXPECT_EQ(rowsOf(filled(10, 1, 0)), "\xFF\x0A\xFF");
    // A black row still starts and ends in white, so runs of 0 surround the 0A.
    EXPECT_EQ(rowsOf(filled(10, 1, 0xFF)), std::string("\xFF\x00\x0A\x00\xFF", 5));
    EXPECT_EQ(rowsOf(PrintImage{3, 1, {0xA0}}), std::string("\xFF\x00\x01\x01\x01\x00\xFF", 7));
    // 300 white dots are 127 + 127 + 46, with empty black runs between them to keep the colours in
    // turn.
    EXPECT_EQ(rowsOf(filled(300, 1, 0)), std::string("\xFF\x7F\x00\x7F\x00\x2E\xFF", 7));
    EXPECT_EQ(rowsOf(filled(1, 1, 0x80)), std::string("\xFF\x00\x01\x00\xFF", 5));
    EXPECT_EQ(rowsOf(filled(1, 1, 0)), "\xFF\x01\xFF");
    // 127 is one byte; 128 black after a white dot splits with an empty white run.
    EXPECT_EQ(rowsOf(filled(127, 1, 0)), "\xFF\x7F\xFF");
    PrintImage p = filled(129, 1, 0xFF);
    p.setDot(0, 0, false);
    EXPECT_EQ(rowsOf(p), std::string("\xFF\x01\x7F\x00\x01\x00\xFF", 7));
    // Consecutive rows meet as FF FF; the pad bits are never read.
    EXPECT_EQ(rowsOf(PrintImage{2, 2, {0x3F, 0x7F}}), std::string("\xFF\x02\xFF\xFF\x01\x01\x00\xFF", 8));
}

TEST(FingerprintGenerator, JobByteForByte) {
    PrinterOptions o;
    o.density = 5;
    o.speed = 4;
    o.offsetX = -20;
    o.operationMode = "Cutter";
    const PrintImage page = filled(10, 1, 0);
    // The 6 header bytes give a width of 10 and a height of 1. With the 3 bytes of the single row
    // they make the 9 announced after PRBUF.
    const std::string image = std::string("\x40\x02\x00\x0A\x00\x01", 6) + "\xFF\x0A\xFF";
    // Density 5 becomes a contrast of +4% and speed 4 becomes 100. The offset of -20 does not move
    // the print position below its usual 4, and three equal pages become PF 3.
    EXPECT_EQ(fingerprint({page, page, page}, o),
              preamble +
                  "OPEN \"tmp:setup.sys\" FOR OUTPUT AS #1\r\n"
                  "PRINT#1,\"MEDIA,MEDIA SIZE,XSTART,0\"\r\n"
                  "PRINT#1,\"MEDIA,PAPER TYPE,DIRECT THERMAL\"\r\n"
                  "PRINT#1,\"MEDIA,PAPER TYPE,DIRECT THERMAL,LABEL CONSTANT,76\"\r\n"
                  "PRINT#1,\"MEDIA,PAPER TYPE,DIRECT THERMAL,LABEL FACTOR,40\"\r\n"
                  "PRINT#1,\"MEDIA,MEDIA TYPE,LABEL (w GAPS)\"\r\n"
                  "PRINT#1,\"FEEDADJ,STARTADJ,-100\"\r\n"
                  "PRINT#1,\"FEEDADJ,STOPADJ,0\"\r\n"
                  "PRINT#1,\"MEDIA,MEDIA SIZE,WIDTH,10\"\r\n"
                  "PRINT#1,\"MEDIA,MEDIA SIZE,LENGTH,1\"\r\n"
                  "PRINT#1,\"MEDIA,CONTRAST,+4%\"\r\n"
                  "PRINT#1,\"PRINT DEFS,PRINT SPEED,100\"\r\n"
                  "CLOSE #1\r\nSETUP \"tmp:setup.sys\"\r\nKILL \"tmp:setup.sys\"\r\n"
                  "LTS& OFF\r\nCUT 294 ON\r\n"
                  "CLIP ON\r\nCLIP BARCODE ON\r\nLBLCOND 3,0\r\nCLL\r\nOPTIMISE \"BATCH\" ON\r\n"
                  "PP4,5:PRBUF 9\r\n" + image + "\r\n"
                  "LAYOUT RUN \"\"\r\nPF 3\r\nPRINT KEY OFF\r\n");
    EXPECT_EQ(fingerprint({}, o), preamble);
}

TEST(FingerprintGenerator, SetupFileFollowsTheSettings) {
    PrinterOptions o;
    o.usePrinterSettings = true;
    o.speed = 4;
    std::string s = fingerprint({filled(8, 1, 0)}, o);
    // With the printer's own settings in use, the setup file holds the XSTART line alone, and the
    // speed of 4 is ignored.
    EXPECT_NE(s.find("OPEN \"tmp:setup.sys\" FOR OUTPUT AS #1\r\nPRINT#1,\"MEDIA,MEDIA SIZE,XSTART,0\"\r\nCLOSE #1\r\n"
                     "SETUP \"tmp:setup.sys\"\r\nKILL \"tmp:setup.sys\"\r\n"),
              std::string::npos);
    EXPECT_EQ(s.find("SPEED"), std::string::npos);
    o = {};
    o.ribbon = true;
    o.edgeSensing = "BlackMark";
    o.operationMode = "PeelOff";
    s = fingerprint({filled(8, 1, 0)}, o);
    EXPECT_NE(s.find("PRINT#1,\"MEDIA,PAPER TYPE,TRANSFER,RIBBON FACTOR,15\"\r\n"), std::string::npos);
    EXPECT_NE(s.find("PRINT#1,\"MEDIA,MEDIA TYPE,TICKET (w MARK)\"\r\n"), std::string::npos);
    // Peeling switches LTS& on and the cutter off, the opposite of the cutter job above.
    EXPECT_NE(s.find("\r\nLTS& ON\r\nCUT OFF\r\n"), std::string::npos);
    // The options were reset, so no speed is set and no speed line may appear.
    EXPECT_EQ(s.find("SPEED"), std::string::npos);
    o.edgeSensing = "Continuous";
    o.density = -3;
    s = fingerprint({filled(8, 1, 0)}, o);
    EXPECT_NE(s.find("PRINT#1,\"MEDIA,MEDIA TYPE,FIX LENGTH STRIP\"\r\n"), std::string::npos);
    EXPECT_NE(s.find("PRINT#1,\"MEDIA,CONTRAST,-2%\"\r\n"), std::string::npos);
    // One page: PF alone; offsets past the page's corner.
    o = {};
    o.offsetX = 10;
    o.offsetY = 20;
    s = fingerprint({filled(8, 1, 0)}, o);
    // The page's corner lies at 4,5, so offsets of 10 and 20 give 14,25.
    EXPECT_NE(s.find("\r\nPP14,25:PRBUF "), std::string::npos);
    EXPECT_NE(s.find("\r\nPF\r\nPRINT KEY OFF\r\n"), std::string::npos);
}

TEST(FingerprintGenerator, PagesWithoutDotsAreSkippedAndHugeOnesRefused) {
    EXPECT_EQ(fingerprint({PrintImage{0, 5, {}}, PrintImage{5, 0, {}}}), preamble);
    // The first page is wider than 16 bits allow but has no rows, so it is skipped before its size
    // matters. It still counts in the numbering: the page refused for its 70000 rows is called
    // page 2.
    auto r = FingerprintGenerator{}.generate({PrintImage{70000, 0, {}}, PrintImage{8, 70000, std::vector<std::uint8_t>(70000)}}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, GeneratorErrorCode::pageTooLarge);
    EXPECT_TRUE(r.error().message.starts_with("Page 2 could not be printed: at 8 × 70000 dots")) << r.error().message;
}

TEST(FingerprintGenerator, RoundTripGivesBackEveryDot) {
    const auto pages = roundTripPages();
    for (const PrinterOptions& o : roundTripOptions()) {
        SCOPED_TRACE(o.orientation + (o.mirror ? " mirror" : "") + (o.invert ? " invert" : ""));
        // The generator turns, mirrors and inverts the dots itself, so the comparison expects
        // prepared pages. The counts 3, 1, 1 are the quantities of the three labels.
        expectSamePages(decodeFingerprint(fingerprint(pages, o)), pages, o, true, {3, 1, 1});
    }
}
