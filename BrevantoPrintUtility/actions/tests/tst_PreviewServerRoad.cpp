// The preview against the print server: a PDF printer with a watermark and
// two region moves before printing, exported as the app exports it, prints
// a job sent with ipptool; the printed-look PDF the server saves, drawn by
// pdftoppm, shows what the app's before-actions preview shows of the same
// page.
#include <QApplication>
#include <QImage>
#include <QtTest>

#include <chrono>

#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "BrevantoPrintUtility/actions/BeforeActionsPreview.h"
#include "BrevantoPrintUtility/actions/PageImage.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "platform/files/Files.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/process/Process.h"
#include "shared-model/ConfigStore.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace std::chrono_literals;

namespace {

// Sends one page down two roads, the print server and the app's own preview, and compares the
// results pixel by pixel. The slot paints a page of five colours, gives a PDF printer a two-region
// move and a watermark, and exports it to the configuration store before starting the server. A
// job sent with ipptool then leaves a PDF in a temporary folder, which pdftoppm turns into an
// image. The preview is made from the same source page and the same action objects, so a
// difference comes from how each road applies or draws them.
void fill(cairo_t* cr, double r, double g, double b, double x, double y, double w, double h) {
    cairo_set_source_rgb(cr, r, g, b);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// Compares channel by channel and ignores alpha. A gap of exactly 40 still passes, so 200 and 240
// match while 200 and 241 do not, and one channel out of range is enough to fail.
bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 &&
           std::abs(qBlue(a) - qBlue(b)) <= 40;
}

} // namespace

class PreviewServerRoadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theServerPrintsWhatThePreviewShows() {
        utility::test::AppTestHome home;
        brevanto::test::TempDir out;
        const auto page = home.path() / "page.pdf";
        // Each quarter has its own colour, so content taken from or put in the wrong place shows.
        // The yellow block, x 40 to 100 and y 60 to 100, lies wholly inside the first region's
        // source and marks its position there.
        QVERIFY(files::atomicWrite(page, pdf::fixtures::makePDF({pdf::fixtures::PageSpec{288, 432, [](cairo_t* cr, int) {
                                                  fill(cr, 1, 0, 0, 0, 0, 144, 216);
                                                  fill(cr, 0, 0.8, 0, 144, 0, 144, 216);
                                                  fill(cr, 0, 0, 1, 0, 216, 144, 216);
                                                  fill(cr, 0.1, 0.1, 0.1, 144, 216, 144, 216);
                                                  fill(cr, 1, 0.8, 0, 40, 60, 60, 40);
                                              }}})));
        // The watermark, imported as the editor imports it.
        QImage stamp(120, 60, QImage::Format_RGB32);
        stamp.fill(QColor(250, 0, 200));
        // White fills x 15 to 104 and y 15 to 44, leaving a coloured frame 15 pixels wide. The 2:1
        // shape makes a missing quarter turn visible.
        for (int y = 15; y < 45; ++y)
            for (int x = 15; x < 105; ++x) stamp.setPixelColor(x, y, Qt::white);
        const QString stampFile = home.qpath() + QStringLiteral("/stamp.png");
        QVERIFY(stamp.save(stampFile));
        auto imported = importWatermark(stampFile);
        QVERIFY(imported);

        auto container = openModelContainer(home.path() / "utility.store");
        auto* printer = new PrinterSettings;
        printer->setId(QStringLiteral("desk"));
        printer->setName(QStringLiteral("Desk"));
        printer->setConnectionType(PrinterSettings::ConnectionType::PDF);
        printer->setPdfSavePath(QString::fromStdString(out.path().string()));
        model::MoveRegion a;
        a.srcX = 0.1, a.srcY = 0.1, a.srcW = 0.35, a.srcH = 0.2, a.dstX = 0.55, a.dstY = 0.65;
        model::MoveRegion b;
        // The regions overlap crosswise: this source, x 0.5 to 0.9 and y 0.55 to 0.85, contains
        // the first region's target, and this target covers part of the first region's source. The
        // result therefore depends on how the two moves are combined, and both roads must agree on
        // it.
        b.srcX = 0.5, b.srcY = 0.55, b.srcW = 0.4, b.srcH = 0.3, b.dstX = 0.05, b.dstY = 0.05;
        auto* move = new PrintAction;
        move->setName(QStringLiteral("Move"));
        move->setType(QStringLiteral("pdfRegion"));
        move->setTiming(QStringLiteral("before"));
        move->setOrder(0);
        move->setParameters({{"regions", QString::fromStdString(model::MoveRegion::encodeList({a, b}))}});
        auto* mark = new PrintAction;
        mark->setName(QStringLiteral("Stamp"));
        mark->setType(QStringLiteral("watermark"));
        mark->setTiming(QStringLiteral("before"));
        mark->setOrder(1);
        // All values travel as text. The 160 by 80 box keeps the stamp's 2:1 ratio, pageW and
        // pageH repeat the fixture page's size in points, and an opacity of 0.7 lets the page
        // beneath affect the compared colours.
        mark->setParameters({{"image", *imported}, {"x", "60.5"}, {"y", "180.0"}, {"w", "160.0"}, {"h", "80.0"},
                             {"opacity", "0.7"}, {"rotation", "90"}, {"aspect", "1"}, {"pageW", "288.0"},
                             {"pageH", "432.0"}});
        // The list holds the watermark first although its order value is 1 and the move's is 0, so
        // list position and order value disagree.
        printer->setActions({mark, move});
        QVERIFY(container->mainContext().insert(printer));
        QVERIFY(container->mainContext().save());

        model::ConfigStore store({"Brevanto", "BrevantoPrintColour"}, "printers.json");
        // The export comes before the server is started, so the printer is already in the store
        // when the server comes up.
        ConfigExporter::exportPrinters(container->mainContext(), store);
        server::testsupport::RunningServer server(SERVER_PATH);
        QVERIFY2(server.port() > 0, server.output().c_str());
        // The id "desk" set on the printer also names the queue in the URI. With -f the fixture
        // page becomes the document, and -tv prints a test report with the attributes, which
        // serves as the failure message below.
        const std::vector<std::string> argv{"ipptool", "-V", "2.0", "-T", "30", "-tv", "-f", page.string(),
                                            server.uri("desk"), "/usr/share/cups/ipptool/print-job.test"};
        auto run = process::run(argv, server::testsupport::limit(120s));
        QVERIFY(run);
        // Both the exit status and the report are checked, so a single failed test inside the run
        // is enough to stop here.
        QVERIFY2(run->succeeded() && run->output.find("[FAIL]") == std::string::npos, run->output.c_str());
        std::filesystem::path printed;
        // A finished ipptool run does not mean the PDF is on disk, so the folder is polled. A file
        // that exists but is still empty does not count.
        QVERIFY2(server::testsupport::waitFor(
                     [&] {
                         for (const auto& e : std::filesystem::directory_iterator(out.path()))
                             if (e.path().extension() == ".pdf") printed = e.path();
                         return !printed.empty() && std::filesystem::file_size(printed) > 0;
                     },
                     60s),
                 server.output().c_str());
        QTest::qWait(300); // the file written whole

        // With -singlefile the output is exactly drawn.png, without a page number. At 144 dpi a
        // 288 x 432 point page becomes 576 x 864 pixels.
        auto drawn = process::run({"pdftoppm", "-r", "144", "-f", "1", "-l", "1", "-singlefile", "-png",
                                   printed.string(), (out.path() / "drawn").string()});
        QVERIFY(drawn && drawn->succeeded());
        const QImage serverPage =
            QImage(QString::fromStdString((out.path() / "drawn.png").string())).convertToFormat(QImage::Format_RGB32);
        auto loaded = loadPageImage(QString::fromStdString(page.string()));
        QVERIFY(loaded);
        const QImage preview = previewBeforeActions(loaded->image, loaded->points, printer->actions(), watermarkFolder())
                                   .convertToFormat(QImage::Format_RGB32);
        // This must hold before the loop, which reads both images at the same coordinates. It also
        // catches a drawn.png that could not be loaded, since a null image has size 0 x 0.
        QCOMPARE(serverPage.size(), preview.size());
        // At 576 x 864 there are 497664 pixels, so the limit below works out at 4976 and the count
        // must stay under it.
        qint64 differ = 0;
        for (int y = 0; y < preview.height(); ++y)
            for (int x = 0; x < preview.width(); ++x)
                if (!near(preview.pixel(x, y), serverPage.pixel(x, y))) ++differ;
        // Only antialiased edges may differ.
        QVERIFY2(differ < preview.width() * preview.height() / 100, qPrintable(QString::number(differ)));
        // And the actions did change the page.
        QVERIFY(!near(preview.pixel(100, 100), loaded->image.pixel(100, 100)) ||
                !near(preview.pixel(400, 640), loaded->image.pixel(400, 640)));
    }
};

QTEST_MAIN(PreviewServerRoadTest)
#include "tst_PreviewServerRoad.moc"
