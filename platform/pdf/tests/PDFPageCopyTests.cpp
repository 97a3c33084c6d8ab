/*
 * Checks the splitting of a PDF into single-page documents and the extraction of one page by its
 * media box. Sources come from the cairo fixtures or, where inherited page attributes matter, from
 * PDF text written by hand. The results are reopened with Document to compare size, text and page
 * count, and the split pages also go through the qpdf tool.
 */
#include <gtest/gtest.h>

#include "platform/files/Files.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPageCopy.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;

namespace {
// Returns what qpdf printed, whatever its exit code, and an empty string when it could not be
// started, so a caller's comparison with real output then fails.
std::string qpdfOutput(const std::filesystem::path& file, const std::vector<std::string>& options) {
    // Built front to back: g++ 12 -O3 sees an insert at the front of the
    // one-element list its caller passes as writing past that element
    // (-Warray-bounds), which the vector's growth makes impossible.
    std::vector<std::string> argv{"qpdf"};
    for (const auto& option : options) argv.push_back(option);
    argv.push_back(file.string());
    auto r = process::run(argv);
    return r ? r->output : std::string();
}
} // namespace

TEST(PDFPageCopy, EachPageBecomesADocumentOfItsOwn) {
    const double sizes[3][2] = {{288, 432}, {612, 792}, {144, 72}};
    std::vector<pdf::fixtures::PageSpec> specs;
    for (auto& s : sizes)
        specs.push_back({s[0], s[1], [](cairo_t* cr, int i) {
                             // Each page carries its own number, so the text check below also
                             // proves that the copies come back in page order.
                             pdf::fixtures::drawLines(cr, {"Label " + std::to_string(i + 1)});
                         }});
    auto copies = pdf::copyEachPage(pdf::fixtures::makePDF(specs));
    ASSERT_TRUE(copies) << copies.error().message;
    ASSERT_EQ(copies->size(), 3u);
    test::TempDir dir;
    for (int i = 0; i < 3; ++i) {
        const auto& copy = (*copies)[static_cast<std::size_t>(i)];
        // Each page has a result of its own inside the overall one, so both need checking before
        // use.
        ASSERT_TRUE(copy.has_value());
        auto file = dir.path() / std::string("p").append(std::to_string(i + 1)).append(".pdf");
        ASSERT_TRUE(files::atomicWrite(file, *copy));
        EXPECT_EQ(qpdfOutput(file, {"--show-npages"}), "1\n");
        auto check = process::run({"qpdf", "--check", file.string()});
        ASSERT_TRUE(check);
        // qpdf exits with 3 for mere warnings, so a copy has to pass without those as well.
        EXPECT_EQ(check->exitCode, 0) << check->output;

        auto doc = pdf::Document::open(*copy);
        ASSERT_TRUE(doc);
        auto size = doc->pageSize(0);
        ASSERT_TRUE(size);
        EXPECT_NEAR(size->width, sizes[i][0], 0.01);
        EXPECT_NEAR(size->height, sizes[i][1], 0.01);
        EXPECT_NE(doc->pageText(0).find("Label " + std::to_string(i + 1)), std::string::npos);
    }
}

// Plain text and an empty input fail the call as a whole, with no list of pages.
TEST(PDFPageCopy, BytesThatAreNoPDFFail) {
    auto r = pdf::copyEachPage("^XA^FO50,50^FDnot a pdf^FS^XZ");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, pdf::PDFErrorCode::notPDF);
    EXPECT_FALSE(pdf::copyEachPage(""));
}

TEST(PDFPageCopy, AMediaBoxPageIsTheWholePageTurnedByItsRotate) {
    // The media box and the rotation come from the page tree; the first page
    // has a smaller crop box of its own. (The cross-reference table is left
    // for the reader to rebuild.)
    const std::string source =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
        "2 0 obj<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2/MediaBox[0 0 288 432]/Rotate 90>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/CropBox[0 0 100 100]>>endobj\n"
        "4 0 obj<</Type/Page/Parent 2 0 R/MediaBox[10 20 110 70]/Rotate 0>>endobj\n"
        "trailer<</Root 1 0 R>>\n%%EOF\n";
    auto cropped = pdf::Document::open(source);
    ASSERT_TRUE(cropped);
    // The ordinary reader sizes the first page by its crop box, 100 wide. This shows that the
    // source has the crop which mediaBoxPage has to look past.
    EXPECT_NEAR(cropped->pageSize(0)->width, 100, 0.01);

    // Page 0 inherits 288 × 432 and a quarter turn, which gives 432 × 288. Page 1 has its own box,
    // 110 - 10 = 100 by 70 - 20 = 50, and its own /Rotate 0 wins over the inherited 90.
    const double expected[2][2] = {{432, 288}, {100, 50}};
    for (int i = 0; i < 2; ++i) {
        auto page = pdf::mediaBoxPage(source, i);
        ASSERT_TRUE(page) << page.error().message;
        auto doc = pdf::Document::open(*page);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->pageCount(), 1);
        auto size = doc->pageSize(0);
        ASSERT_TRUE(size);
        EXPECT_NEAR(size->width, expected[i][0], 0.01) << i;
        EXPECT_NEAR(size->height, expected[i][1], 0.01) << i;
    }
    // Indexes count from 0, so 2 is the first one past the end of this two-page source.
    EXPECT_FALSE(pdf::mediaBoxPage(source, 2));
    EXPECT_FALSE(pdf::mediaBoxPage(source, -1));
    auto notPDF = pdf::mediaBoxPage("^XA^XZ", 0);
    ASSERT_FALSE(notPDF);
    EXPECT_EQ(notPDF.error().code, pdf::PDFErrorCode::notPDF);
}
