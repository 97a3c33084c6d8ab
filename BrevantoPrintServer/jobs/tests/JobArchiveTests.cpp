#include "BrevantoPrintServer/jobs/JobStore.h"
#include "platform/graphics/PageBudget.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/files/Files.h"
#include "platform/json/Json.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"
#include "BrevantoPrintServer/jobs/tests/ArchiveFixtures.h"

namespace brevanto::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace archivetest;

const JobStore::TimePoint kNow = JobStore::TimePoint(1797876005s);

unsigned modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

class JobArchive : public ::testing::Test {
protected:
    test::TempHome home; // server.log goes to the temporary configuration folder
    test::TempDir tmp;
    std::unique_ptr<JobStore> store = std::move(*JobStore::create(tmp.path() / "IPPJobs", [] { return kNow; }));
};

TEST_F(JobArchive, everyBarcodeGetsASquareAroundItOnItsPage) {
    const Encoded qr = encode("qr", tmp.path());
    const Encoded code128 = encode("code128", tmp.path());
    ASSERT_GT(qr.width, 0);
    ASSERT_GT(code128.width, 0);
    // Page 0: a QR code near the top left. Page 1: nothing. Page 2: a Code 128 lower down.
    const std::string pdf = barcodePDF({
        {{qr.path, 36, 36, 1.0}},
        {},
        {{code128.path, 20, 300, 0.6}},
    });

    const fs::path path = store->archiveJobDocument(pdf, 1797876000);
    EXPECT_EQ(path, store->directory() / "job-1797876000-2026-12-21T18:00:05Z.pdf");
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(pdf::Document::openFile(path)->pageCount(), 3);

    const auto squares = squaresSeenByQpdf(path);
    ASSERT_EQ(squares.size(), 2u);
    for (const auto& s : squares) {
        EXPECT_EQ(s.border, 2.0);
        EXPECT_TRUE(s.transparent);
        ASSERT_EQ(s.rect.size(), 4u);
    }
    // Each box lies on the symbol's ink, within 2 points. The encoders leave a
    // quiet zone around the ink: qrencode 4 modules of 4 pixels; zint 10
    // modules of 2 pixels left and right and 4 above and below.
    // PDF coordinates grow upwards from the page's bottom edge (432).
    auto expectBox = [](const Square& s, double x0, double top, double x1, double bottom) {
        EXPECT_NEAR(s.rect[0], x0, 2);
        EXPECT_NEAR(s.rect[1], 432 - bottom, 2);
        EXPECT_NEAR(s.rect[2], x1, 2);
        EXPECT_NEAR(s.rect[3], 432 - top, 2);
    };
    EXPECT_EQ(squares[0].page, 0);
    expectBox(squares[0], 36 + 16, 36 + 16, 36 + qr.width - 16, 36 + qr.height - 16);
    EXPECT_EQ(squares[1].page, 2);
    // A 1-D box covers the bars' full height, not only the line that decoded it.
    expectBox(squares[1], 20 + 0.6 * 20, 300 + 0.6 * 8, 20 + 0.6 * (code128.width - 20),
              300 + 0.6 * (code128.height - 8));

    ServerLog::shared().flush();
    const auto log = files::readFile(ServerLog::shared().filePath());
    ASSERT_TRUE(log.has_value());
    EXPECT_NE(log->find("Page 0 - Barcode box: ("), std::string::npos);
    EXPECT_NE(log->find("Page 2 - Barcode box: ("), std::string::npos);
    EXPECT_EQ(log->find("Page 1 - Barcode box"), std::string::npos);
}

TEST_F(JobArchive, boxesStayOnTheBarcodeOfARotatedPage) {
    const Encoded qr = encode("qr", tmp.path());
    ASSERT_GT(qr.width, 0);
    const std::string upright = barcodePDF({{{qr.path, 100, 250, 1.0}}});
    const fs::path plainPath = store->archiveJobDocument(upright, 20);
    const auto plain = squaresSeenByQpdf(plainPath);
    ASSERT_EQ(plain.size(), 1u);

    // The same page shown turned by a quarter: the page's own coordinates of
    // the symbol do not change, so neither may its box.
    for (const char* turn : {"+90", "+180", "+270"}) {
        SCOPED_TRACE(turn);
        const fs::path in = tmp.path() / "upright.pdf", out = tmp.path() / "turned.pdf";
        ASSERT_TRUE(files::atomicWrite(in, upright));
        auto rotated = process::run({"qpdf", in.string(), std::string("--rotate=") + turn, out.string()});
        ASSERT_TRUE(rotated && rotated->succeeded());
        const fs::path turnedPath = store->archiveJobDocument(*files::readFile(out), 21);
        const auto turned = squaresSeenByQpdf(turnedPath);
        ASSERT_EQ(turned.size(), 1u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(turned[0].rect[i], plain[0].rect[i], 1.5) << i;
    }
}

TEST_F(JobArchive, aPageWithoutBarcodesIsArchivedWithoutAnnotations) {
    // A frame and a filled block: ink, but no barcode.
    const std::string pdf = pdf::fixtures::makePDF({{288, 432, [](cairo_t* cr, int) {
        cairo_set_line_width(cr, 2);
        cairo_rectangle(cr, 9, 9, 270, 414);
        cairo_stroke(cr);
        cairo_rectangle(cr, 40, 40, 120, 60);
        cairo_fill(cr);
    }}});
    const fs::path path = store->archiveJobDocument(pdf, 5);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_TRUE(squaresSeenByQpdf(path).empty());
    EXPECT_EQ(pdf::Document::openFile(path)->pageCount(), 1);
}

TEST_F(JobArchive, aPageTooLargeToRenderIsArchivedWithoutLookingForBarcodes) {
    // 100 × 100 in at the detection's 144 dpi: 207 million pixels.
    const std::string pdf = pdf::fixtures::blankPDF(7200, 7200);
    const fs::path path = store->archiveJobDocument(pdf, 6);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_TRUE(squaresSeenByQpdf(path).empty());
    EXPECT_EQ(graphics::PageBudget::shared().inUse(), 0u);
}

TEST_F(JobArchive, bytesThatAreNoPDFWriteNothingButStillNameTheFile) {
    const fs::path path = store->archiveJobDocument("not a pdf at all", 6);
    EXPECT_EQ(path.filename(), "job-6-2026-12-21T18:00:05Z.pdf");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(files::listDirectory(store->directory())->size(), 0u);
}

TEST_F(JobArchive, aSecondArchiveInTheSameSecondReplacesTheFirst) {
    const fs::path first = store->archiveJobDocument(pdf::fixtures::blankPDF(100, 100), 8);
    const fs::path second = store->archiveJobDocument(pdf::fixtures::blankPDF(200, 50), 8);
    EXPECT_EQ(first, second);
    EXPECT_EQ(pdf::Document::openFile(second)->pageSize(0)->width, 200);
    EXPECT_EQ(files::listDirectory(store->directory())->size(), 1u);
}

} // namespace
} // namespace brevanto::server
