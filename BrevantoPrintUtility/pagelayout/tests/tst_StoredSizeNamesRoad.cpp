// A printer stored by an earlier version, whose sizes and extraction group
// carry the names it gave them ("4 x 6 Inch", "4x6 Inch", a group typed as
// "Two Up 4 x 6 Inch"), is taken in by the app and written back with every
// name as stored, and the running server still prints its jobs at their
// sizes: a page chosen by the group's name or by its page size is cut into
// its two labels, and a 4 × 6 in page by its media prints at 4 × 6 in.
#include <QtTest>

#include <chrono>
#include <memory>
#include <set>

#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/model/LabelExtraction.h"
#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/pagelayout/tests/LabelPDFFixtures.h"
#include "platform/files/Files.h"
#include "platform/process/Process.h"
#include "shared-model/ConfigStore.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Width and height are in hundredths of a millimetre, so 10160 × 15240 is 101.6 × 152.4 mm, or 4 ×
// 6 in.
model::LabelSizeConfig storedSize(std::string name, std::int64_t width, std::int64_t height) {
    model::LabelSizeConfig s;
    // The id is put together before the name is moved away in the next statement; the other way
    // round it would start with a moved-from string. Since the name is part of it, two sizes of
    // equal dimensions still get different ids.
    s.id = name + "|" + std::to_string(width) + "x" + std::to_string(height);
    s.name = std::move(name);
    s.width = width;
    s.height = height;
    return s;
}

// A region stores how far the page is shifted to bring the label's corner to the origin, hence the
// minus signs: a label 20 mm from the left, given as 2000, has an offsetX of -2000.
model::ExtractionRegionConfig region(std::string name, std::int64_t left, std::int64_t top) {
    model::ExtractionRegionConfig r;
    r.name = std::move(name);
    r.offsetX = -left;
    r.offsetY = -top;
    return r;
}

// A Print-Job of a PDF with a media keyword of the test's choosing.
const char* printWithMedia = R"({
    NAME "Print-Job with media"
    OPERATION Print-Job
    GROUP operation-attributes-tag
    ATTR charset attributes-charset utf-8
    ATTR naturalLanguage attributes-natural-language en
    ATTR uri printer-uri $uri
    ATTR name requesting-user-name $user
    ATTR mimeMediaType document-format application/pdf
    GROUP job-attributes-tag
    ATTR keyword media $media
    FILE $filename
    STATUS successful-ok
}
)";

// Steps on by one character after each hit, so every starting position counts.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace

class StoredSizeNamesRoadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aPrinterWithOlderSizeNamesLoadsPrintsAndIsSavedAsStored() {
        // Declared first and so destroyed last, after the container and the server that use files
        // below its path.
        utility::test::AppTestHome home;
        brevanto::test::TempDir out;

        model::PrinterConfig stored;
        stored.id = "older";
        stored.name = "Older Labels";
        // This connection writes each job to a file in the directory named by the device URI,
        // which is how the test gets at the printed ZPL without a printer.
        stored.connectionType = "RawToFile";
        stored.deviceURI = out.path().string();
        stored.language = "ZPL";
        stored.resolution = {203, 203};
        // The first two sizes have the same dimensions and differ only in the spelling of the
        // name. Both must survive as separate entries, which would fail if sizes were matched by
        // dimensions.
        stored.sizes = {storedSize("4 x 6 Inch", 10160, 15240), storedSize("4x6 Inch", 10160, 15240),
                        storedSize("2 x 1 Inch", 5080, 2540)};
        model::ExtractionGroupConfig group;
        group.id = "group-1";
        group.name = "Two Up 4 x 6 Inch";
        group.pageWidth = 29700; // A4 across
        group.pageHeight = 21000;
        group.gridAcross = 2;
        // The corners, 20 and 150 mm from the left and 30 mm down, are those of the two outlines
        // drawn in two-up.pdf below, so each region cuts out one label.
        group.regions = {region("R1C1", 2000, 3000), region("R1C2", 15000, 3000)};
        stored.extractionGroups = {group};
        // Has to be on disk before restore reads the store.
        server::testsupport::writeConfiguration({stored});

        // Taken in by the app as at its launch, and written back.
        auto container = openModelContainer(home.path() / "utility.store");
        model::ConfigStore store({"Brevanto", "BrevantoPrintColour"}, "printers.json");
        // The result is the number of printers taken in.
        QCOMPARE(ConfigImporter::restore(container->mainContext(), store), 1);
        const auto printers = container->mainContext().fetchPrinters();
        QVERIFY(printers && printers->size() == 1);
        QStringList names;
        for (LabelSize* s : printers->front()->sizes()) names << s->name();
        QCOMPARE(names, (QStringList{QStringLiteral("4 x 6 Inch"), QStringLiteral("4x6 Inch"), QStringLiteral("2 x 1 Inch")}));
        // Writes to the same store the printer came from, so the document read back next is the
        // app's version and no longer the one written by hand.
        ConfigExporter::exportPrinters(container->mainContext(), store);
        const model::PrinterConfigDocument written = store.document();
        QCOMPARE(written.printers.size(), std::size_t(1));
        // Compares whole entries in order, so ids and dimensions count as well as names.
        QVERIFY(written.printers.front().sizes == stored.sizes);
        QCOMPARE(written.printers.front().extractionGroups.size(), std::size_t(1));
        QCOMPARE(written.printers.front().extractionGroups.front().name, group.name);
        QVERIFY(written.printers.front().extractionGroups.front().regions == group.regions);

        // The server prints what was written.
        const auto twoUp = fixtures::writeFixture(
            home.path(), "two-up.pdf",
            fixtures::outlinesPDF(fixtures::a4H, fixtures::a4W, {{20, 30, 101.6, 152.4}, {150, 30, 101.6, 152.4}}));
        // Here the page itself is the size of one label, so it needs no cutting.
        const auto single = fixtures::writeFixture(home.path(), "single.pdf",
                                                   fixtures::outlinesPDF(101.6, 152.4, {{5, 5, 90, 140}}));
        const fs::path testFile = home.path() / "print-with-media.test";
        // ipptool fills in the variables: $uri from the address argument, $filename from -f and
        // $media from the -d definition in the command below.
        QVERIFY(files::atomicWrite(testFile, printWithMedia));
        // Started only after the export, so the configuration it loads is the one the app wrote.
        server::testsupport::RunningServer server(SERVER_PATH);
        QVERIFY2(server.port() > 0, server.output().c_str());

        struct Job {
            const char* what;
            fs::path document;
            const char* media;
            std::size_t labels;
        };
        // The first keyword is the group's name in lower case with underscores for spaces. The
        // other two give the size in points and then in millimetres: 842 × 595 points is 297 × 210
        // mm, and 288 × 432 points is 4 × 6 in at 72 points to the inch.
        const Job jobs[] = {
            {"the group by its stored name", twoUp, "two_up_4_x_6_inch", 2},
            {"the group by its page size", twoUp, "om_w842h595_297x210mm", 2},
            {"a 4 x 6 in page by its media", single, "om_w288h432_101.6x152.4mm", 1},
        };
        // Kept across the loop, because the files of earlier jobs stay in the directory and must
        // not be taken for the current one's.
        std::set<fs::path> seen;
        for (const Job& job : jobs) {
            const std::vector<std::string> argv{"ipptool", "-V", "2.0", "-T", "30", "-tv", "-f", job.document.string(),
                                                "-d", std::string("media=") + job.media, server.uri("older"),
                                                testFile.string()};
            auto run = process::run(argv, server::testsupport::limit(120s));
            QVERIFY(run);
            // Both the exit status and the text are checked, so a failed expectation in the output
            // stops the test even if the tool ends well.
            QVERIFY2(run->succeeded() && run->output.find("[FAIL]") == std::string::npos, run->output.c_str());
            std::string zpl; // the job's file, the one not seen before
            // A successful ipptool run means the job was accepted, not that it was printed, so the
            // directory is polled for up to 60 seconds. A file that is still empty is left out of
            // seen and looked at again on the next round.
            QVERIFY2(server::testsupport::waitFor(
                         [&] {
                             for (const auto& e : fs::directory_iterator(out.path()))
                                 if (!seen.contains(e.path()))
                                     if (auto bytes = files::readFile(e.path()); bytes && !bytes->empty()) {
                                         seen.insert(e.path());
                                         zpl = *bytes;
                                     }
                             return !zpl.empty();
                         },
                         60s),
                     (std::string(job.what) + "\n" + server.output()).c_str());
            // In ZPL ^XA opens a label format, so its count is the number of labels printed.
            QVERIFY2(count(zpl, "^XA") == job.labels, job.what);
            // Each label 4 × 6 in at 203 dpi.
            QVERIFY2(count(zpl, "^PW812") == job.labels && count(zpl, "^LL1218") == job.labels,
                     (std::string(job.what) + ": " + zpl.substr(0, 200)).c_str());
        }
    }
};

QTEST_MAIN(StoredSizeNamesRoadTest)
#include "tst_StoredSizeNamesRoad.moc"
