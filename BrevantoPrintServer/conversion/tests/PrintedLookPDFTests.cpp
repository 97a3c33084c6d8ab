/*
 * Checks the PDF that shows what a job would look like when printed. Raw label programs, whether
 * wrapped in a PDF's text or given as plain text, become a page at the label's physical size, and
 * pages with extraction regions become one page per label. Where nothing can be drawn, the
 * functions that return a document hand back their input unchanged. The tests reopen the result to
 * measure its pages, and several read the shared server log, comparing only what was added after a
 * remembered length.
 */
#include <gtest/gtest.h>

#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "BrevantoPrintServer/conversion/PrintedLookPDF.h"
#include "BrevantoPrintServer/conversion/tests/LabelReading.h"
#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/files/Files.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/tests/PDFFixtures.h"

namespace brevanto::server {
namespace {

namespace fx = pdf::fixtures;
using fx::asBytes;

// The flush comes first so that lines still waiting to be written are in the file when it is read.
// A log that cannot be read counts as empty.
std::string logSoFar() {
    ServerLog::shared().flush();
    return files::readFile(ServerLog::shared().filePath()).value_or("");
}

// The language is TSPL even where the job is ZPL; the log line expected for that job names ZPL, so
// the job's own contents decide.
model::PrinterConfig printer(std::vector<std::int64_t> resolution = {203, 203}) {
    model::PrinterConfig p;
    p.language = "TSPL";
    p.resolution = std::move(resolution);
    return p;
}

// Sizes are in points, 72 to the inch. A document that won't open records a failure and gives an
// empty list, which the callers' page count checks then catch.
std::vector<pdf::PageSize> pageSizes(const std::string& bytes) {
    auto doc = pdf::Document::open(bytes);
    EXPECT_TRUE(doc);
    std::vector<pdf::PageSize> sizes;
    if (!doc) return sizes;
    for (int i = 0; i < doc->pageCount(); ++i) sizes.push_back(doc->pageSize(i).value_or(pdf::PageSize{}));
    return sizes;
}

TEST(PrintedLookPDF, RawJobIsDrawnAsOneLabelPage) {
    const std::string job = fx::textPDF({"^XA^PQ5", "^FO60,60^BY2^BCN,100,Y^FDLOOK-123^FS",
                                         "^FO60,300^A0N,40,40^FDPrinted look^FS", "^FO40,40^GB700,400,3^FS", "^XZ"});
    const std::size_t before = logSoFar().size();
    const std::string pdf = renderPrintedLookPDF(asBytes(job), printer(), std::nullopt);
    const auto sizes = pageSizes(pdf);
    ASSERT_EQ(sizes.size(), 1u); // whatever the quantity
    // The program sets no label size, so the page is 4 × 6 in: 4 × 72 = 288 and 6 × 72 = 432
    // points.
    EXPECT_NEAR(sizes[0].width, 288, 0.01);
    EXPECT_NEAR(sizes[0].height, 432, 0.01);
    EXPECT_NE(logSoFar().substr(before).find("[PDF] rendered raw ZPL job to a printed-look PDF (" +
                                             std::to_string(pdf.size()) + " bytes)"),
              std::string::npos);

    // What it shows is the label: its barcode reads, its text is text.
    auto pages = PDFKitRasterizer(false, false).rasterize(asBytes(pdf), 203, 203);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 1u);
    // 288 points are 4 in, and 4 × 203 = 812 dots.
    EXPECT_EQ((*pages)[0].width, 812);
    EXPECT_EQ(test::zbarRead((*pages)[0]), std::vector<std::string>{"CODE-128:LOOK-123"});
    auto doc = pdf::Document::open(pdf);
    EXPECT_NE(doc->text().find("Printed look"), std::string::npos);
}

TEST(PrintedLookPDF, FallsBackToTheDocument) {
    // A TSPL program without a label.
    const std::string tspl = fx::textPDF({"SIZE 4,6", "CLS", "PRINT 1"});
    std::size_t before = logSoFar().size();
    // The fallback must be the input byte for byte, not a re-saved copy.
    EXPECT_EQ(renderPrintedLookPDF(asBytes(tspl), printer(), std::nullopt), tspl);
    EXPECT_NE(logSoFar().substr(before).find("[PDF] raw TSPL: couldn't render to PDF — using the original document"),
              std::string::npos);
    // A label too large to draw.
    const std::string wide = fx::textPDF({"^XA^PW99999999^FDx^XZ"});
    EXPECT_EQ(renderPrintedLookPDF(asBytes(wide), printer(), std::nullopt), wide);
    // A plain PDF without extraction groups, and bytes that are no PDF: as they are, no line.
    const std::string plain = fx::blankPDF(200, 100);
    // Measured again so that the lines logged by the fallbacks above don't count against the check
    // for no line.
    before = logSoFar().size();
    EXPECT_EQ(renderPrintedLookPDF(asBytes(plain), printer(), "w288h432"), plain);
    EXPECT_EQ(renderPrintedLookPDF(asBytes(std::string("not a pdf")), printer(), std::nullopt), "not a pdf");
    EXPECT_EQ(logSoFar().substr(before).find("[PDF]"), std::string::npos);
}

TEST(PrintedLookPDF, ExtractedLabelsTakeTheFirstRegionsPageSize) {
    model::PrinterConfig p = printer();
    model::ExtractionGroupConfig group;
    group.installMode = "printer";
    model::ExtractionRegionConfig twoByOne, oneByOne;
    twoByOne.labelWidth = 5080;
    twoByOne.labelHeight = 2540;
    oneByOne.labelWidth = 2540;
    oneByOne.labelHeight = 2540;
    // The order matters: the first region, 2 × 1 in, sets the size of the pages, also for the
    // labels of the second.
    group.regions = {twoByOne, oneByOne};
    p.extractionGroups = {group};

    const std::string job = fx::blankPDF(288, 432, 2);
    const std::size_t before = logSoFar().size();
    const std::string pdf = renderPrintedLookPDF(asBytes(job), p, std::nullopt);
    const auto sizes = pageSizes(pdf);
    ASSERT_EQ(sizes.size(), 4u); // two pages × two regions
    // On its own the second region would be 1 in square, 72 × 72 points; its pages are still 144 ×
    // 72.
    for (const auto& s : sizes) {
        EXPECT_NEAR(s.width, 144, 0.01);
        EXPECT_NEAR(s.height, 72, 0.01);
    }
    EXPECT_NE(logSoFar().substr(before).find("[PDF] rendered extracted label(s) to a PDF (" +
                                             std::to_string(pdf.size()) + " bytes)"),
              std::string::npos);
    // Unlike the printed-look function, this one reports that it has nothing to draw, both for
    // bytes that are no PDF and for a printer without extraction groups, and leaves the fallback
    // to its caller.
    EXPECT_FALSE(renderExtractedLabelsPDF(asBytes(std::string("x")), p, std::nullopt));
    EXPECT_FALSE(renderExtractedLabelsPDF(asBytes(job), printer(), std::nullopt));
}

TEST(PrintedLookPDF, RawFilesAtTheirSourceResolution) {
    // Written for 203 dpi, shown for a 300 dpi printer: the same physical size.
    const std::string epl = "N\nq812\nQ1218,24\nA50,60,0,3,1,1,N,\"Hi\"\nP1\n";
    const auto sizes = pageSizes(renderRawToPDF("EPL", epl, printer({300, 300}), 203));
    ASSERT_EQ(sizes.size(), 1u);
    // 812 dots at 203 dpi are 4 in, or 288 points. The tolerance is one dot of the 300 dpi
    // printer, 0.24 points, because rescaled sizes are rounded to its dots.
    EXPECT_NEAR(sizes[0].width, 288, 72.0 / 300);
    EXPECT_NEAR(sizes[0].height, 432, 72.0 / 300);
    // Without a source resolution the numbers are the printer's dots.
    const auto own = pageSizes(renderRawToPDF("epl", epl, printer({300, 300}), std::nullopt));
    // The same 812 dots now count at 300 dpi: 812 × 72 / 300 = 194.88 points. The lower-case
    // language name is accepted too.
    EXPECT_NEAR(own[0].width, 812 * 72.0 / 300, 0.01);
    // No interpreter, or no label: the text itself.
    EXPECT_EQ(renderRawToPDF("DPL", "x", printer(), std::nullopt), "x");
    EXPECT_EQ(renderRawToPDF("TSPL", "CLS", printer(), 203), "CLS");
}

} // namespace
} // namespace brevanto::server
