/*
 * Saves PDF copies of print jobs into temporary folders and checks the file names, contents, log
 * lines and error texts. `savePDFCopy` gets its folder, name and mode directly, while `saveJobPDF`
 * takes them from a printer's configuration. The clock is fixed, so a file name can be predicted
 * and two saves collide on purpose. Pages are read back with the qpdf program as well as the
 * project's own reader, so that a fault shared by writer and reader does not hide.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BrevantoPrintServer/delivery/PDFCopy.h"
#include "BrevantoPrintServer/delivery/FileNames.h"
#include "BrevantoPrintServer/delivery/tests/DeliveryTestSupport.h"
#include "platform/files/Files.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/pdf/tests/ReleaseLibraryCaches.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::server;
using testsupport::LogLines;

namespace {

// A fixed moment, since the timestamp is part of each file name; with the real clock the second
// could change between saving and checking.
const auto fixedNow = std::chrono::system_clock::from_time_t(1'790'000'000);

// Gives each test its own log and the options that write to it with the fixed clock.
struct Copier {
    LogLines log;
    PDFCopyOptions options() {
        return PDFCopyOptions{log.function(), [] { return fixedNow; }};
    }
};

std::string threePagePDF() {
    std::vector<pdf::fixtures::PageSpec> pages;
    // Each page has its own width and its own text, so a page that is swapped or repeated when
    // splitting can be told from the right one.
    for (double w : {288.0, 432.0, 144.0})
        pages.push_back({w, 288, [](cairo_t* cr, int i) { pdf::fixtures::drawLines(cr, {"Page " + std::to_string(i + 1)}); }});
    return pdf::fixtures::makePDF(pages);
}

int qpdfPages(const std::filesystem::path& file) {
    auto r = process::run({"qpdf", "--show-npages", file.string()});
    // -1 equals no real page count, so a file qpdf cannot read fails the comparison instead of
    // throwing.
    if (!r || !r->succeeded()) return -1;
    return std::stoi(r->output);
}

// The page's media box width, read by qpdf.
double qpdfFirstPageWidth(const std::filesystem::path& file) {
    auto r = process::run({"qpdf", "--json", "--json-key=pages", "--json-key=qpdf", file.string()});
    if (!r || !r->succeeded()) return -1;
    auto doc = nlohmann::json::parse(r->output);
    // The page list only gives a reference such as "3 0 R"; the page itself is found in the second
    // element of "qpdf" under "obj:3 0 R".
    std::string ref = doc["pages"][0]["object"];
    auto& objects = doc["qpdf"][1];
    auto page = objects["obj:" + ref]["value"];
    // Right edge minus left edge, so a box that does not begin at zero is measured correctly: [0 0
    // 288 288] gives 288.
    return page["/MediaBox"][2].get<double>() - page["/MediaBox"][0].get<double>();
}

std::vector<std::string> fileNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(PDFCopy, SingleFileKeepsTheDocumentBytes) {
    test::TempDir dir;
    Copier c;
    const std::string doc = threePagePDF();
    auto err = savePDFCopy(doc, dir.path().string(), "Returns", "single", 5, c.options());
    EXPECT_FALSE(err) << *err;
    const std::string name = "Returns-" + fileTimestamp(fixedNow) + ".pdf";
    EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{name});
    // A single file is the document byte for byte, not a PDF written anew from its pages.
    EXPECT_EQ(*files::readFile(dir.path() / name), doc);
    EXPECT_EQ(qpdfPages(dir.path() / name), 3);
    EXPECT_TRUE(c.log.contains("[PDF] job 5: wrote " + name));

    // Any mode that is not "perPage" is a single file; the name taken gets a counter.
    EXPECT_FALSE(savePDFCopy(doc, dir.path().string(), "Returns", "PerPage", 6, c.options()));
    EXPECT_EQ(fileNames(dir.path()).size(), 2u);
    // The time is the same as for the first save, so the name is taken and "-2" is added; the
    // check after it shows that the first file was not overwritten.
    EXPECT_EQ(*files::readFile(dir.path() / ("Returns-" + fileTimestamp(fixedNow) + "-2.pdf")), doc);
    EXPECT_EQ(*files::readFile(dir.path() / name), doc);
}

TEST(PDFCopy, PerPageWritesOneFilePerPageWithOneStamp) {
    test::TempDir dir;
    Copier c;
    auto err = savePDFCopy(threePagePDF(), dir.path().string(), "Returns", "perPage", 7, c.options());
    EXPECT_FALSE(err) << *err;
    const std::string stem = "Returns-" + fileTimestamp(fixedNow);
    // The stamp is shared by the pages of one job, so they stay together when sorted by name. Page
    // numbers begin at 1.
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{stem + "-p1.pdf", stem + "-p2.pdf", stem + "-p3.pdf"}));
    const double widths[] = {288, 432, 144};
    for (int i = 1; i <= 3; ++i) {
        auto file = dir.path() / (stem + "-p" + std::to_string(i) + ".pdf");
        EXPECT_EQ(qpdfPages(file), 1) << file;
        // Width and text both have to match the page's number, which proves the order and not just
        // the count.
        EXPECT_NEAR(qpdfFirstPageWidth(file), widths[i - 1], 0.01) << file;
        auto d = pdf::Document::openFile(file);
        ASSERT_TRUE(d);
        EXPECT_NE(d->pageText(0).find("Page " + std::to_string(i)), std::string::npos);
        EXPECT_TRUE(c.log.contains("[PDF] job 7: wrote " + stem + "-p" + std::to_string(i) + ".pdf"));
    }
}

TEST(PDFCopy, PerPageOfSomethingThatIsNoPDFWritesOneFile) {
    test::TempDir dir;
    Copier c;
    // There are no pages to split, so the bytes are saved unchanged under the plain name, without
    // "-p1", and the save counts as a success.
    EXPECT_FALSE(savePDFCopy("^XA^FDraw^FS^XZ", dir.path().string(), "Desk", "perPage", 8, c.options()));
    const std::string name = "Desk-" + fileTimestamp(fixedNow) + ".pdf";
    EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{name});
    EXPECT_EQ(*files::readFile(dir.path() / name), "^XA^FDraw^FS^XZ");
}

TEST(PDFCopy, TildeFolderIsCreatedUnderHome) {
    test::TempHome home;
    Copier c;
    // Neither Labels nor Out exists yet, so the missing parents have to be made as well, below the
    // temporary home that `~` stands for.
    EXPECT_FALSE(savePDFCopy(threePagePDF(), "~/Labels/Out", "Returns", "single", 9, c.options()));
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "Labels" / "Out"));
    EXPECT_EQ(fileNames(home.path() / "Labels" / "Out").size(), 1u);
}

TEST(PDFCopy, FolderThatCannotBeCreated) {
    test::TempDir dir;
    // An ordinary file where a folder is needed makes the creation fail for every user, root
    // included, which permissions would not.
    ASSERT_TRUE(files::atomicWrite(dir.path() / "file", "x"));
    Copier c;
    auto folder = (dir.path() / "file" / "sub").string();
    auto err = savePDFCopy("x", folder, "Desk", "single", 10, c.options());
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, "Couldn't create the folder " + folder + ": Not a directory");
    EXPECT_TRUE(c.log.contains("[PDF] job 10: can't create folder " + folder + " — Not a directory"));
}

TEST(PDFCopy, UnwritableFolderReportsTheFailedFile) {
    // Root may write in spite of the folder's permissions, so the save has to run as a user who is
    // bound by them, and only root can switch to one.
    if (!test::isRoot()) GTEST_SKIP() << "needs root to switch to nobody";
    test::TempDir dir;
    auto folder = testsupport::readOnlyFolderIn(dir.path());
    const std::string doc = threePagePDF();
    int status = test::runAsNobody([&] {
        Copier c;
        const std::string stem = "Desk-" + fileTimestamp(fixedNow);
        auto single = savePDFCopy(doc, folder.string(), "Desk", "single", 11, c.options());
        auto perPage = savePDFCopy(doc, folder.string(), "Desk", "perPage", 12, c.options());
        // The log has a failure for page 1 while the returned error names page 3: the pages after
        // a failed one are still tried, and the last failure is the one reported. The outcome
        // leaves the function as a status, which is checked outside it.
        bool ok = single == "Couldn't write " + stem + ".pdf: Permission denied" &&
                  perPage == "Couldn't write " + stem + "-p3.pdf to " + folder.string() + "." &&
                  c.log.contains("[PDF] job 12: FAILED to write " + stem + "-p1.pdf") &&
                  c.log.contains("[PDF] job 11: FAILED to write " + stem + ".pdf — Permission denied");
        return ok ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST(PDFCopy, SaveJobPDFUsesThePrintersFolderNameAndMode) {
    test::TempDir dir;
    Copier c;
    model::PrinterConfig p;
    // The slash and the colon each become "_" and the spaces stay, giving "Shelf A_B_ left". Left
    // in, the slash would point into another folder.
    p.name = "Shelf A/B: left";
    // White space around the configured path is cut off before use.
    p.pdfSavePath = "\t" + dir.path().string() + " ";
    p.pdfSaveMode = "perPage";
    EXPECT_EQ(saveJobPDF(threePagePDF(), p, 13, c.options()), std::nullopt);
    EXPECT_EQ(fileNames(dir.path()).size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ("Shelf A_B_ left-" + fileTimestamp(fixedNow) + "-p2.pdf")));

    // Only white space counts as no folder at all: the job succeeds, the log says why nothing was
    // saved, and the count of three files stays as it was.
    p.pdfSavePath = "  \t";
    EXPECT_EQ(saveJobPDF(threePagePDF(), p, 14, c.options()), std::nullopt);
    EXPECT_TRUE(c.log.contains("[PDF] job 14: no save location set — skipping save"));
    EXPECT_EQ(fileNames(dir.path()).size(), 3u);

    // A folder that cannot be made is the job's failure, with its reason.
    ASSERT_TRUE(files::atomicWrite(dir.path() / "file", "x"));
    p.pdfSavePath = (dir.path() / "file" / "sub").string();
    EXPECT_EQ(saveJobPDF(threePagePDF(), p, 15, c.options()),
              "Couldn't create the folder " + p.pdfSavePath + ": Not a directory");
}
