// Apple Raster into PDF: the decoder against Ghostscript's own Apple Raster
// and its PNM rendering of the same page, hand-made byte documents for each
// rule of the compression and each damaged or unsupported case, and a
// mutation run over all of them (no crash, no partial PDF).
#include <gtest/gtest.h>

// qpdf's headers read this macro, so it has to stand before the first of them. At 4 they no longer
// declare the old PointerHolder, and shared buffers such as the one from getStreamData come as
// std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "BrevantoPrintServer/road/URFDocument.h"
#include "BrevantoPrintServer/road/tests/GhostscriptRaster.h"
#include "platform/testing/TempHome.h"

namespace brevanto::server {
namespace {

using Failure = URFDocument::Failure;
namespace fs = std::filesystem;

// ---- documents made by hand

void put32(std::string& s, std::uint32_t v) {
    // The highest byte goes first: 300 becomes 00 00 01 2C. The counts, sizes and resolutions in
    // the hand-made headers are all written this way.
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Gives 12 bytes: the eight of the signature, then the page count. The count isn't what ends a
// document: several damaged cases below keep the default of 1, add a second page and expect that
// page's failure.
std::string fileHeader(std::uint32_t pages = 1) {
    // The explicit length keeps the zero byte that belongs to the signature; without it the string
    // would stop at the first zero and be 7 bytes long.
    std::string s("UNIRAST\0", 8);
    put32(s, pages);
    return s;
}

// Gives the 32 bytes before a page's rows: bits per pixel at offset 0, width at 12, height at 16,
// resolution at 20, zeros elsewhere. The mutation test counts on this length when it aims at a
// header field.
std::string pageHeader(std::uint8_t bitsPerPixel, std::uint32_t width, std::uint32_t height, std::uint32_t dpi) {
    std::string s(1, static_cast<char>(bitsPerPixel));
    s += std::string(11, '\0');
    put32(s, width);
    put32(s, height);
    put32(s, dpi);
    s += std::string(8, '\0');
    return s;
}

// Takes ints so that control bytes above 127 need no cast at the call. Just the low eight bits are
// kept, so -1 and 0xFF both stand for a white sample.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Rows of white lines: a repeat count and the end-of-line fill, as often as needed.
std::string whiteRows(std::uint32_t rows) {
    std::string s;
    while (rows > 0) {
        // The count byte holds the repetitions after the first, so one pair of bytes covers at
        // most 256 rows. 257 rows become 255, 128, 0, 128; 0 rows give an empty string.
        const std::uint32_t n = std::min<std::uint32_t>(rows, 256);
        s += bytes({static_cast<int>(n - 1), 128});
        rows -= n;
    }
    return s;
}

// ---- reading the PDF back

struct Page {
    // The page's size in points, from the MediaBox; the image's size in pixels is kept apart, so
    // that the tests can check each against the resolution.
    double width = 0, height = 0;
    long long pixelWidth = 0, pixelHeight = 0;
    int components = 0;
    std::string colourSpace, filter;
    // The samples after the stream's filters are undone, row after row with no padding, one byte
    // for each component.
    std::string pixels;
};

// Reads each page back through qpdf, expecting exactly one image a page. The checks are EXPECT and
// not ASSERT because ASSERT can't be used in a function that returns a value.
std::vector<Page> readPDF(const std::string& pdf) {
    QPDF q;
    // qpdf reads from the caller's bytes without copying them, so the string must outlive q; here
    // q ends with the function.
    q.processMemoryFile("urf.pdf", pdf.data(), pdf.size());
    std::vector<Page> pages;
    for (QPDFPageObjectHelper& helper : QPDFPageDocumentHelper(q).getAllPages()) {
        QPDFObjectHandle page = helper.getObjectHandle();
        Page p;
        QPDFObjectHandle box = page.getKey("/MediaBox");
        p.width = box.getArrayItem(2).getNumericValue();
        p.height = box.getArrayItem(3).getNumericValue();
        auto images = helper.getImages();
        EXPECT_EQ(images.size(), 1u);
        // Without an image nothing below can be read, so the pages gathered so far are returned
        // and the caller's check of their number fails too.
        if (images.empty()) return pages;
        QPDFObjectHandle image = images.begin()->second;
        QPDFObjectHandle dict = image.getDict();
        p.pixelWidth = dict.getKey("/Width").getIntValue();
        p.pixelHeight = dict.getKey("/Height").getIntValue();
        EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), 8);
        p.filter = dict.getKey("/Filter").unparse();
        QPDFObjectHandle space = dict.getKey("/ColorSpace");
        // The colour space is expected to be an array of a name and a profile stream; the stream's
        // /N tells grey (1) from sRGB (3).
        p.colourSpace = space.getArrayItem(0).getName();
        p.components = static_cast<int>(space.getArrayItem(1).getDict().getKey("/N").getIntValue());
        // The generalized level undoes general-purpose filters such as Flate, so the result can be
        // compared with plain samples.
        auto data = image.getStreamData(qpdf_dl_generalized);
        p.pixels.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        pages.push_back(std::move(p));
    }
    return pages;
}

// The message after EXPECT_TRUE is evaluated only when the check fails, so error() isn't touched
// on a good result. A failure gives an empty list, which is why callers assert the number of pages
// before they index it.
std::vector<Page> decoded(const std::string& urf) {
    auto pdf = URFDocument::decodeAppleRaster(urf);
    EXPECT_TRUE(pdf) << pdf.error().message;
    if (!pdf) return {};
    return readPDF(*pdf);
}

// ---- Ghostscript

using gstest::appleRaster;
using gstest::ghostscript;

// A label of 1 × 0.5 inch: red and light-blue squares and a black rule.
constexpr const char* labelProgram = R"(%!PS
<< /PageSize [72 36] >> setpagedevice
1 0 0 setrgbcolor 4 4 20 20 rectfill
0 0.5 1 setrgbcolor 40 4 20 20 rectfill
0 setgray 2 setlinewidth 6 30 moveto 66 30 lineto stroke
showpage
<< /PageSize [36 72] >> setpagedevice
0.5 setgray 6 6 24 24 rectfill
showpage
)";

// The pixels of a binary PNM (P5 or P6) of one page, after its header.
std::string pnmPixels(const std::string& pnm, std::size_t pixelBytes) {
    // Counts back from the end, so the header's length doesn't matter. The string must hold at
    // least pixelBytes, or the subtraction wraps round and substr throws; the caller asserts that
    // first.
    return pnm.substr(pnm.size() - pixelBytes);
}

} // namespace

TEST(URFDocument, GhostscriptRastersBecomeTheirPages) {
    test::TempDir dir;
    struct Case { int dpi; bool colour; };
    for (const Case c : {Case{300, false}, Case{300, true}, Case{600, false}, Case{600, true}}) {
        SCOPED_TRACE(std::to_string(c.dpi) + (c.colour ? " dpi sRGB" : " dpi grey"));
        // Gives each of the four cases its own file names in the shared folder, so none reads
        // another's output.
        const std::string tag = std::to_string(c.dpi) + (c.colour ? "rgb" : "grey");
        const std::string urf = appleRaster(dir.path(), labelProgram, c.dpi, c.colour, tag + ".urf");
        ASSERT_TRUE(urf.starts_with(std::string("UNIRAST\0", 8)));
        // Ghostscript puts the page number, starting at 1, in place of %d; the comparison below
        // therefore opens the file i + 1.
        ghostscript(dir.path(), labelProgram, c.colour ? "ppmraw" : "pgmraw", c.dpi, {}, tag + "-%d.pnm");
        const auto pages = decoded(urf);
        ASSERT_EQ(pages.size(), 2u);
        const int channels = c.colour ? 3 : 1;
        // In points, in the order of labelProgram's pages. The second is the first turned round,
        // so a swapped width and height would show.
        const double sizes[2][2] = {{72, 36}, {36, 72}};
        for (int i = 0; i < 2; ++i) {
            const Page& p = pages[i];
            EXPECT_DOUBLE_EQ(p.width, sizes[i][0]);
            EXPECT_DOUBLE_EQ(p.height, sizes[i][1]);
            // At 300 dpi the first page is 72 / 72 * 300 = 300 pixels wide and 36 / 72 * 300 = 150
            // high.
            EXPECT_EQ(p.pixelWidth, sizes[i][0] / 72 * c.dpi);
            EXPECT_EQ(p.pixelHeight, sizes[i][1] / 72 * c.dpi);
            EXPECT_EQ(p.colourSpace, "/ICCBased");
            EXPECT_EQ(p.components, channels);
            EXPECT_EQ(p.filter, "/FlateDecode");
            const std::size_t size = std::size_t(p.pixelWidth * p.pixelHeight * channels);
            ASSERT_EQ(p.pixels.size(), size);
            const std::string reference =
                gstest::readBytes(dir.path() / (tag + "-" + std::to_string(i + 1) + ".pnm"));
            ASSERT_GE(reference.size(), size);
            // The Apple Raster device converts colours on its own path, which
            // may round a mixed colour's grey a level away from the PNM's.
            const std::string expected = pnmPixels(reference, size);
            // Counts the samples more than 2 levels apart. Both sides go through uint8_t first,
            // because a plain char may be signed and 0xFF would then count as -1.
            std::size_t off = 0;
            for (std::size_t b = 0; b < size; ++b)
                off += std::abs(int(std::uint8_t(p.pixels[b])) - int(std::uint8_t(expected[b]))) > 2;
            EXPECT_EQ(off, 0u) << "page " << i + 1;
            // Two blank renderings would agree with each other, so the comparison alone doesn't
            // prove that anything was drawn.
            EXPECT_NE(p.pixels, std::string(size, '\xFF')) << "the page has its marks";
        }
    }
}

// A side in points is its pixels * 72 / dpi: 4800 * 72 / 600 = 576. The sizes are compared as
// fractions because rounding to whole points would change the scale of small labels.
TEST(URFDocument, PagesTakeTheirSizeFromPixelsAndResolution) {
    // 600 dpi, 4,800 × 7,200: 8 × 12 inches.
    auto pages = decoded(fileHeader() + pageHeader(8, 4800, 7200, 600) + whiteRows(7200));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_DOUBLE_EQ(pages[0].width, 576);
    EXPECT_DOUBLE_EQ(pages[0].height, 864);
    EXPECT_EQ(pages[0].pixels, std::string(4800u * 7200u, '\xFF'));

    // Not rounded: 7 pixels at 300 dpi are 1.68 points.
    pages = decoded(fileHeader() + pageHeader(24, 7, 1, 300) + whiteRows(1));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, 1.68, 1e-9);
    EXPECT_NEAR(pages[0].height, 0.24, 1e-9);
    EXPECT_EQ(pages[0].components, 3);

    // Two pages back to back, each its own size, and 20 stray bytes after them.
    pages = decoded(fileHeader(2) + pageHeader(8, 10, 20, 72) + whiteRows(20) + pageHeader(24, 30, 4, 144) +
                    whiteRows(4) + std::string(20, '\x55'));
    // The 20 stray bytes are fewer than a page header's 32, so they must neither make a third page
    // nor fail the document.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_DOUBLE_EQ(pages[0].width, 10);
    EXPECT_DOUBLE_EQ(pages[0].height, 20);
    EXPECT_EQ(pages[0].components, 1);
    // 30 pixels at 144 dpi are 15 points; the first page's 72 dpi must not carry over to this one.
    EXPECT_DOUBLE_EQ(pages[1].width, 15);
    EXPECT_DOUBLE_EQ(pages[1].height, 2);
    EXPECT_EQ(pages[1].components, 3);
}

// Decoded for a printer: pages more than twice as fine as its resolution
// are averaged down to its dots, each dot the mean of the pixels it covers
// by how much of each it covers; other pages keep their pixels; every page
// stops at the printer's largest page.
TEST(URFDocument, PagesAreDecodedNoFinerAndNoLargerThanThePrintersPage) {
    struct Case {
        const char* what;
        std::uint8_t bits;
        std::uint32_t width, height, dpi;
        std::string data;
        // Resolution across and down, then the largest width and height in points. A zero sets no
        // limit of its kind.
        URFDocument::Target target;
        long long pixelWidth, pixelHeight;
        // The size of the dots that are kept, not of the source: 2 rows at 400 dpi are 0.36
        // points, but become one dot at 100 dpi and so 0.72.
        double pointWidth, pointHeight;
        std::string pixels;
    };
    // In the first case eight pixels add up to 755, and 755 / 8 = 94.4 gives 94. In the second, 9
    // * 300 / 700 = 3.9 becomes 4 dots, which share the line evenly at 2.25 pixels each: the first
    // is (0 + 10 + 20 * 0.25) / 2.25 = 6.7, so 7. The blue of the third is 50.5 and rounds up to
    // 51. 406 dpi is exactly twice 203, not more, and stays. In the last, 1.08 points at 200 dpi
    // are 3 dots, so the fourth mean, 135, is cut.
    const Case cases[] = {
        {"a quarter each way", 8, 4, 2, 400, bytes({0, 0xFD, 0, 100, 200, 40, 0, 0xFD, 20, 60, 80, 255}),
         {100, 100, 0, 0}, 1, 1, 0.72, 0.72, bytes({94})},
        {"a dot covers parts of the pixels at its ends", 8, 9, 1, 700,
         bytes({0, 248, 0, 10, 20, 30, 40, 50, 60, 70, 80}), {300, 300, 0, 0}, 4, 1, 0.96, 0.24,
         bytes({7, 29, 51, 73})},
        {"sRGB channels each on their own", 24, 2, 2, 600, bytes({1, 0xFF, 10, 20, 30, 50, 60, 71}),
         {100, 100, 0, 0}, 1, 1, 0.72, 0.72, bytes({30, 40, 51})},
        {"up to twice as fine keeps its pixels", 8, 2, 1, 406, bytes({0, 0xFF, 7, 9}), {203, 203, 0, 0}, 2, 1,
         144.0 / 406, 72.0 / 406, bytes({7, 9})},
        {"cut at the printer's page, right and bottom", 8, 4, 3, 72,
         bytes({2, 0xFD, 1, 2, 3, 4}), {0, 0, 3, 2}, 3, 2, 3, 2, bytes({1, 2, 3, 1, 2, 3})},
        {"averaged, then cut", 8, 16, 1, 800,
         bytes({0, 241, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}), {200, 200, 1.08, 0}, 3,
         1, 1.08, 0.36, bytes({15, 55, 95})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string urf = fileHeader() + pageHeader(c.bits, c.width, c.height, c.dpi) + c.data;
        // The folder and the bound are spelled out only to reach the target, which comes after
        // them.
        auto pdf = URFDocument::decodeAppleRaster(urf, fs::temp_directory_path(), URFDocument::maximumDocumentBytes,
                                                  c.target);
        ASSERT_TRUE(pdf) << pdf.error().message;
        const auto pages = readPDF(*pdf);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].pixelWidth, c.pixelWidth);
        EXPECT_EQ(pages[0].pixelHeight, c.pixelHeight);
        EXPECT_NEAR(pages[0].width, c.pointWidth, 1e-9);
        EXPECT_NEAR(pages[0].height, c.pointHeight, 1e-9);
        EXPECT_EQ(pages[0].pixels, c.pixels);
    }
    // A printer's target: its resolution (300 dpi for a PDF printer) and its
    // largest medium, 4 × 6 inches without sizes, with an inch to spare.
    model::PrinterConfig printer;
    printer.resolution = {203, 406};
    // 4 inches and one to spare are 5 * 72 = 360 points, and 6 and one are 7 * 72 = 504.
    const URFDocument::Target target = URFDocument::targetFor(printer);
    EXPECT_EQ(target.dpiX, 203);
    EXPECT_EQ(target.dpiY, 406);
    EXPECT_NEAR(target.maxWidth, 360, 0.01);
    EXPECT_NEAR(target.maxHeight, 504, 0.01);
    // The configured 203 × 406 is still set here, so the 300 shows that the connection type wins
    // over it.
    printer.connectionType = "PDF";
    EXPECT_EQ(URFDocument::targetFor(printer).dpiX, 300);
}

// Each line starts with a count of further repetitions. Then control bytes follow until the line
// is full: 0 to 127 repeat the next pixel one time more than their value, 129 to 255 announce 257
// minus their value literal pixels, and 128 fills the rest with white.
TEST(URFDocument, TheCompressionRules) {
    struct Case {
        const char* what;
        std::uint8_t bits;
        std::uint32_t width, height;
        std::string data;
        std::string pixels;
    };
    // In the first case 0 means no further repetition, 1 and 0x10 give two pixels, 0xFF announces
    // 257 - 255 = 2 literals, and 128 whitens the last two of the six. Counts that are too large
    // are clipped, both for rows and for runs: 127 asks for 128 pixels where 3 are left, and 3 are
    // written. Lengths count pixels, not bytes, so an sRGB run of 2 takes three bytes and gives
    // six.
    const Case cases[] = {
        {"a run, literals and the white fill", 8, 6, 1, bytes({0, 1, 0x10, 0xFF, 0x20, 0x30, 128}),
         bytes({0x10, 0x10, 0x20, 0x30, 0xFF, 0xFF})},
        {"a line repeated", 8, 2, 3, bytes({2, 1, 0x42}), bytes({0x42, 0x42, 0x42, 0x42, 0x42, 0x42})},
        {"a repeat of 255 on the last line writes only the rows left", 8, 2, 2,
         bytes({0, 1, 0x01, 255, 1, 0x02}), bytes({0x01, 0x01, 0x02, 0x02})},
        {"128 repetitions near the line's end fill it and drop the rest", 8, 4, 1, bytes({0, 0, 0x07, 127, 0x09}),
         bytes({0x07, 0x09, 0x09, 0x09})},
        {"a white line", 8, 3, 2, bytes({0, 128, 0, 2, 0x00}), bytes({-1, -1, -1, 0, 0, 0})},
        {"sRGB pixels", 24, 4, 1, bytes({0, 0, 1, 2, 3, 0xFF, 4, 5, 6, 7, 8, 9, 128}),
         bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -1, -1})},
        {"an sRGB run", 24, 2, 1, bytes({0, 5, 9, 8, 7}), bytes({9, 8, 7, 9, 8, 7})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pages = decoded(fileHeader() + pageHeader(c.bits, c.width, c.height, 72) + c.data);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].pixels, c.pixels);
    }
}

// One bad page fails the whole document, even after good ones. A depth that isn't decoded is
// unsupported, and the other cases here are damaged.
TEST(URFDocument, DamagedAndUnsupportedDocumentsGiveNoPDF) {
    const std::string header = fileHeader();
    // A valid header for 4 × 2 grey pixels, so that a case built on it fails through the rows that
    // follow it.
    const std::string page = pageHeader(8, 4, 2, 300);
    struct Case { const char* what; std::string document; Failure failure; };
    // The limits are tried one step past their edge: 31 bytes where a page header needs 32, 20,001
    // pixels a side, and 20,000 * 5,001 * 3 = 300,060,000 bytes, while TheLargestPagePasses holds
    // the exact 300,000,000. Literals differ from runs at a line's end: a run is clipped, but 4
    // literals with 3 places left are damage, as the pixels would belong to no line.
    const Case cases[] = {
        {"nothing", "", Failure::damaged},
        {"UNIRAST and only 3 more bytes", std::string("UNIRAST\0", 8) + "abc", Failure::damaged},
        {"UNIRAST followed by no zero", "UNIRAST\x01" + std::string(100, '\0'), Failure::damaged},
        {"a PDF", "%PDF-1.4\n" + std::string(100, ' '), Failure::damaged},
        {"a file header and 31 bytes", header + std::string(31, '\0'), Failure::damaged},
        {"32 bits a pixel", header + pageHeader(32, 4, 2, 300) + whiteRows(2), Failure::unsupported},
        {"16 bits a pixel", header + pageHeader(16, 4, 2, 300) + whiteRows(2), Failure::unsupported},
        {"no bits a pixel", header + pageHeader(0, 4, 2, 300) + whiteRows(2), Failure::unsupported},
        {"no width", header + pageHeader(8, 0, 2, 300) + whiteRows(2), Failure::damaged},
        {"no height", header + pageHeader(8, 4, 0, 300), Failure::damaged},
        {"no resolution", header + pageHeader(8, 4, 2, 0) + whiteRows(2), Failure::damaged},
        {"20,001 pixels wide", header + pageHeader(8, 20001, 1, 300) + whiteRows(1), Failure::damaged},
        {"20,001 pixels high", header + pageHeader(8, 1, 20001, 300) + whiteRows(20001), Failure::damaged},
        {"20,000 × 20,000 grey is 400,000,000 bytes", header + pageHeader(8, 20000, 20000, 600) + whiteRows(20000),
         Failure::damaged},
        {"20,000 × 5,001 sRGB is past the limit", header + pageHeader(24, 20000, 5001, 600) + whiteRows(5001),
         Failure::damaged},
        {"a header with no rows", header + page, Failure::damaged},
        {"a repeat count with no line", header + page + bytes({0}), Failure::damaged},
        {"a run with no pixel", header + page + bytes({0, 3}), Failure::damaged},
        {"an sRGB run with part of a pixel", header + pageHeader(24, 4, 1, 300) + bytes({0, 3, 1, 2}),
         Failure::damaged},
        {"literals cut short", header + page + bytes({0, 0xFD, 1, 2}), Failure::damaged},
        {"literals across the line's end", header + page + bytes({0, 0, 1, 0xFD, 1, 2, 3, 4}), Failure::damaged},
        {"the data ends before the last row", header + page + whiteRows(1), Failure::damaged},
        {"a good page and a cut second one", header + page + whiteRows(2) + pageHeader(8, 4, 2, 300) + whiteRows(1),
         Failure::damaged},
        {"a good page and a damaged second one", header + page + whiteRows(2) + pageHeader(32, 4, 2, 300),
         Failure::unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pdf = URFDocument::decodeAppleRaster(c.document);
        ASSERT_FALSE(pdf);
        EXPECT_EQ(pdf.error().failure, c.failure);
        EXPECT_FALSE(pdf.error().message.empty());
    }
    // The names are compared as exact text, so renaming one has to be done here as well.
    EXPECT_EQ(URFDocument::name(Failure::damaged), "damaged");
    EXPECT_EQ(URFDocument::name(Failure::unsupported), "unsupported");

    // What a job's record says: the case in words.
    const std::pair<std::string, std::string> messages[] = {
        {header + pageHeader(1, 4, 2, 300), "The Apple Raster document uses 1 bit per pixel, which isn't supported."},
        {header + pageHeader(16, 4, 2, 300), "The Apple Raster document uses 16 bits per pixel, which isn't supported."},
        {"%PDF-1.4\n" + std::string(100, ' '), "The document isn't Apple Raster."},
        {header + std::string(31, '\0'), "The Apple Raster document is damaged: it ends before its first page."},
        {header + page + whiteRows(1), "The Apple Raster document is damaged: page 1 ends before its last row."},
        {header + page + whiteRows(2) + pageHeader(8, 20001, 1, 300) + whiteRows(1),
         "The Apple Raster document is damaged: page 2 is too large (20001 × 1 pixels)."},
        {header + page + bytes({0, 0, 1, 0xFD, 1, 2, 3, 4}),
         "The Apple Raster document is damaged: page 1 has a run of pixels past the end of a line."},
        {header + pageHeader(8, 0, 2, 300), "The Apple Raster document is damaged: page 1 has no pixels."},
    };
    // Each document in the list fails, so error() is read without asking for success first.
    for (const auto& [document, message] : messages) EXPECT_EQ(URFDocument::decodeAppleRaster(document).error().message, message);

    // The road's decoder gives the message as its reason, and spools into its folder.
    test::TempDir spool;
    // This decoder takes its folder once, at construction, and hands back a plain string as its
    // error, where URFDocument gives a failure with a message.
    URFAppleRasterDecoder road(spool.path());
    const model::PrinterConfig printer;
    EXPECT_EQ(road.decodeAppleRaster(header + pageHeader(16, 1, 1, 1) + whiteRows(1), printer).error(),
              "The Apple Raster document uses 16 bits per pixel, which isn't supported.");
    EXPECT_TRUE(road.decodeAppleRaster(header + page + whiteRows(2), printer));
    // The folder doesn't exist. The same document was decoded a moment ago, so the failure can
    // come only from the folder, and the message has to say so and not blame the document.
    URFAppleRasterDecoder nowhere(spool.path() / "missing");
    const auto unwritable = nowhere.decodeAppleRaster(header + page + whiteRows(2), printer);
    ASSERT_FALSE(unwritable);
    EXPECT_TRUE(unwritable.error().starts_with("The Apple Raster document couldn't be decoded into ")) << unwritable.error();
    // Covers the successful run as well as the failed ones, and also shows that the missing folder
    // wasn't created on the way.
    EXPECT_TRUE(fs::is_empty(spool.path())) << "no spool file stays";
}

// The upper edge of what is accepted: one row more would pass the limit on a page's bytes, though
// both sides are still within 20,000 pixels.
TEST(URFDocument, TheLargestPagePasses) {
    // 20,000 × 15,000 grey: exactly 300,000,000 bytes.
    auto pdf = URFDocument::decodeAppleRaster(fileHeader() + pageHeader(8, 20000, 15000, 600) + whiteRows(15000));
    ASSERT_TRUE(pdf);
    QPDF q;
    q.processMemoryFile("big.pdf", pdf->data(), pdf->size());
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    ASSERT_EQ(pages.size(), 1u);
    auto images = pages[0].getImages();
    ASSERT_EQ(images.size(), 1u);
    // Only the image's dictionary is read. readPDF would unpack all 300,000,000 samples into
    // memory and add nothing to the check.
    EXPECT_EQ(images.begin()->second.getDict().getKey("/Height").getIntValue(), 15000);
    EXPECT_LT(pdf->size(), 2'000'000u) << "white rows compress";
}

TEST(URFDocument, MutatedDocumentsNeverCrashOrGiveAPartialPDF) {
    // Real documents from Ghostscript and the hand-made ones, with bytes
    // flipped, cut, inserted and headers rewritten at random. Each result is
    // either a failure or a PDF that reads back with at least one page.
    test::TempDir dir;
    // The third seed packs many rules into few bytes: a run, literals, white fills, a repeated
    // line, a change from grey to sRGB, and a repeat of 255 on a page of two rows. Edits to it
    // therefore often hit a control byte, while the Ghostscript seeds bring real data.
    std::vector<std::string> seeds{
        appleRaster(dir.path(), labelProgram, 100, false, "g.urf"),
        appleRaster(dir.path(), labelProgram, 100, true, "c.urf"),
        fileHeader(2) + pageHeader(8, 6, 3, 72) + bytes({0, 1, 0x10, 0xFF, 0x20, 0x30, 128, 1, 0, 7, 128}) +
            pageHeader(24, 2, 2, 72) + bytes({255, 0, 1, 2, 3, 128}),
    };
    // A fixed seed, so that a failing round comes up again when the test is run again.
    std::mt19937 random(20261226);
    int pdfs = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string doc = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        // A cut at offset 0 leaves nothing, and the remainder by doc.size() below would then
        // divide by zero; the remaining edits are skipped and the empty document is decoded as it
        // is.
        for (int e = 0; e < edits && !doc.empty(); ++e) {
            const std::size_t at = random() % doc.size();
            switch (random() % 5) {
            case 0: doc[at] = static_cast<char>(random()); break;
            // The offset is below the size, so this drops at least one byte, and at 0 the whole
            // document.
            case 1: doc.resize(at); break;
            case 2: doc.insert(at, 1 + random() % 8, static_cast<char>(random())); break;
            // erase stops at the end of the string by itself, so the length may reach past it.
            case 3: doc.erase(at, 1 + random() % 8); break;
            case 4: // a page-header field
                // 12 bytes of file header and 32 of page header make 44; the offsets 12 to 43 fall
                // in the first page's header as long as no earlier edit has moved it.
                if (doc.size() >= 44) doc[12 + random() % 32] = static_cast<char>(random());
                break;
            }
        }
        auto pdf = URFDocument::decodeAppleRaster(doc);
        // A refusal is a valid result. What must not happen is a crash or a PDF that can't be
        // read.
        if (!pdf) continue;
        ++pdfs;
        QPDF q;
        // qpdf throws when it can't make sense of the file, and the exception fails the test.
        q.processMemoryFile("fuzz.pdf", pdf->data(), pdf->size());
        ASSERT_GE(QPDFPageDocumentHelper(q).getAllPages().size(), 1u);
    }
    // Without this a decoder that refused everything would pass.
    EXPECT_GT(pdfs, 0);
}


// ---- the document's bound

// Ten US Letter pages at 600 dpi, each with its number, a grey bar and a red square.
constexpr const char* letterProgram = R"(%!PS
<< /PageSize [612 792] >> setpagedevice
/Helvetica findfont 48 scalefont setfont
1 1 10 { /n exch def
  0 setgray 72 648 moveto (Page ) show n 3 string cvs show
  0.2 setgray 72 72 468 40 rectfill
  1 0 0 setrgbcolor 300 300 100 100 rectfill
  showpage } for
)";

#if !defined(__SANITIZE_ADDRESS__)
namespace {
// Returns a number from the process's status on Linux. The field is given with its colon and must
// start the line; stoll skips the blanks after it and stops before the unit. -1 means that no such
// line was found.
std::int64_t statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field)));
    return -1;
}
} // namespace
#endif

// A page is 5,100 * 6,600 * 3 = 100,980,000 bytes of pixels, so ten are about 1.01 GB, under the
// default bound of 2 GiB. Lowering that bound below this would refuse an ordinary job.
TEST(URFDocument, TenLetterPagesAt600DpiStayWithinTheDocumentsBound) {
    test::TempDir dir;
    const std::string urf = appleRaster(dir.path(), letterProgram, 600, true, "letter.urf");
    ASSERT_TRUE(urf.starts_with(std::string("UNIRAST\0", 8)));
    auto pdf = URFDocument::decodeAppleRaster(urf, dir.path());
    ASSERT_TRUE(pdf) << pdf.error().message;
    QPDF q;
    q.processMemoryFile("letter.pdf", pdf->data(), pdf->size());
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    ASSERT_GE(pages.size(), 10u);
    for (auto& page : pages) {
        // The box may be inherited from the page tree, which getAttribute follows; false asks for
        // no private copy, as it is only read.
        auto box = page.getAttribute("/MediaBox", false);
        EXPECT_EQ(box.getArrayItem(2).getNumericValue(), 612);
        EXPECT_EQ(box.getArrayItem(3).getNumericValue(), 792);
        auto images = page.getImages();
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images.begin()->second.getDict().getKey("/Width").getIntValue(), 5100);
        EXPECT_EQ(images.begin()->second.getDict().getKey("/Height").getIntValue(), 6600);
    }
}

// A small document of many pages each as large as a page may be: 1.2 MB
// that would expand to 2.4 TB of pixels. It fails as soon as its pages pass
// the document's bound, before another byte of them is decoded, and what it
// made meanwhile lay in an unnamed spool file, never in memory.
TEST(URFDocument, AHugeExpansionFailsAtTheDocumentsBoundInLittleMemory) {
    // 15,000 rows take 59 pairs of bytes, so a page is 32 + 118 = 150 bytes, and 8,000 of them
    // with the file header are 1,200,012.
    const std::string page = pageHeader(8, 20000, 15000, 600) + whiteRows(15000);
    std::string urf = fileHeader(8000);
    for (int i = 0; i < 8000; ++i) urf += page;
    ASSERT_GT(urf.size(), 1'150'000u);
    test::TempDir spool;
#if !defined(__SANITIZE_ADDRESS__)
    // The temporary stream is closed at the end of this statement, so the reset has reached the
    // kernel before the next line takes its measure. The document is already built by then and
    // doesn't count towards the growth.
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const std::int64_t before = statusKiB("VmRSS:");
    auto pdf = URFDocument::decodeAppleRaster(urf, spool.path());
    // 64 MiB is far less than the 300,000,000 bytes of a single page, so holding even one unpacked
    // page in memory would fail here. The eighth page is the one that passes 2 GiB.
    EXPECT_LT(statusKiB("VmHWM:") - before, 64 * 1024) << "KiB more at the peak";
    const std::string limit = "2 GiB";
#else
    // Checked code decodes too slowly for gigabytes, and its shadow memory
    // is no measure of the decoder's: the same with a bound of two pages.
    auto pdf = URFDocument::decodeAppleRaster(urf, spool.path(), 600 << 20);
    // 600 << 20 is 629,145,600 bytes: two pages fit and the third passes it. The message must name
    // the bound that was given, not the default.
    const std::string limit = "600 MiB";
#endif
    ASSERT_FALSE(pdf);
    // A kind of its own: each page is valid by itself, and only their sum is refused, so the
    // document is neither damaged nor unsupported.
    EXPECT_EQ(pdf.error().failure, Failure::tooLarge);
    EXPECT_EQ(pdf.error().message,
              "The Apple Raster document is too large: its pages hold more than " + limit + " of pixels.");
    EXPECT_TRUE(fs::is_empty(spool.path())) << "the spool file has no name";
}

} // namespace brevanto::server
