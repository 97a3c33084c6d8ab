// The archive of a printed job marks the barcodes the conversion found on
// its pages, where the archive itself would have found them: every page is
// read for barcodes once per job, and only the pages nobody converted (a PDF
// printer's) are read by the archive.
#include "RoadTestSupport.h"

#include "BrevantoPrintServer/jobs/tests/ArchiveFixtures.h"
#include "BrevantoPrintServer/road/PrintJobProcessor.h"
#include "platform/vision/BarcodeDetector.h"

namespace brevanto::server {
namespace {

using namespace roadtest;
using namespace archivetest;

// Every page read by a reader program of its own: the programs started are
// the pages read.
class PagesRead {
public:
    PagesRead() { vision::setReaderPerPageForTesting(true); }
    ~PagesRead() { vision::setReaderPerPageForTesting(false); }
    std::uint64_t count() const { return vision::readerStatistics().programStarts; }
};

model::ExtractionRegionConfig halfOfTheLabel(bool top) {
    model::ExtractionRegionConfig r;
    r.labelWidth = 10160; // 4 × 3 in
    r.labelHeight = 7620;
    (top ? r.cropBottom : r.cropTop) = 7620;
    return r;
}

TEST(ArchiveBarcodes, TheArchiveTakesTheBoxesTheConversionFoundAndReadsOnlyPagesNotConverted) {
    test::TempDir tmp;
    const Encoded qr = encode("qr", tmp.path());
    const Encoded code128 = encode("code128", tmp.path());
    ASSERT_GT(qr.width, 0);
    ASSERT_GT(code128.width, 0);
    // A QR code near the top of the first page, nothing on the second, a
    // Code 128 in the lower half of the third.
    const std::string document = barcodePDF({{{qr.path, 36, 36, 1.0}}, {}, {{code128.path, 20, 300, 0.6}}});

    model::PrinterConfig zpl = fileZPLPrinter("zpl", tmp.path() / "out");
    model::PrinterConfig halves = fileZPLPrinter("halves", tmp.path() / "out");
    model::ExtractionGroupConfig group;
    group.installMode = "printer";
    group.regions = {halfOfTheLabel(true), halfOfTheLabel(false)};
    halves.extractionGroups = {group};
    model::PrinterConfig pdfPrinter;
    pdfPrinter.id = "pdf";
    pdfPrinter.connectionType = "PDF";
    pdfPrinter.pdfSavePath = (tmp.path() / "saved").string();

    struct Case {
        const char* name;
        model::PrinterConfig printer;
        std::uint64_t pagesRead; // by the conversion and the archive together
        std::size_t boxes;
    };
    // The Code 128 is not read on its half label, either way.
    for (const Case& c : {Case{"the job's pages", zpl, 3, 2}, Case{"labels cut from them", halves, 6, 1},
                          Case{"a PDF printer's, never converted", pdfPrinter, 3, 2}}) {
        SCOPED_TRACE(c.name);
        RoadWorld world;
        PrintJobProcessor road(world.dependencies());
        PrintJobInput in;
        in.printer = c.printer;
        in.document = document;
        in.identity = {std::string("127.0.0.1"), std::nullopt, std::string("clerk"), std::nullopt};
        in.requestPathLastComponent = c.printer.id;

        PagesRead read;
        const std::uint64_t before = read.count();
        const Reply reply = readReply(road.processPrintJob(std::move(in)));
        ASSERT_EQ(reply.jobState(), 9);
        EXPECT_EQ(read.count() - before, c.pagesRead);

        const auto job = world.jobs->job(*reply.jobID());
        ASSERT_TRUE(job && job->filename);
        const auto archived = squaresSeenByQpdf(world.jobs->directory() / *job->filename);

        // The same printed look archived with every page read at the
        // archive's own resolution, as each job once was.
        const std::string printedLook = ConversionPrintedLook().renderPrintedLookPDF(document, c.printer, std::nullopt);
        const auto alone = squaresSeenByQpdf(world.jobs->archiveJobDocument(printedLook, 1));
        ASSERT_EQ(alone.size(), c.boxes);
        ASSERT_EQ(archived.size(), alone.size());
        for (std::size_t i = 0; i < alone.size(); ++i) {
            EXPECT_EQ(archived[i].page, alone[i].page);
            EXPECT_EQ(archived[i].border, 2.0);
            EXPECT_TRUE(archived[i].transparent);
            ASSERT_EQ(archived[i].rect.size(), 4u);
            // Within a pixel of the archive's 144 dpi.
            for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(archived[i].rect[k], alone[i].rect[k], 0.75) << i << " " << k;
        }
    }
}

} // namespace
} // namespace brevanto::server
