// From the app to the printer: an extraction group made in the assistant
// from a two-up A4 PDF, stored by the groups list and exported to
// printers.json, makes the running server cut a job of that PDF, printed
// with ipptool, into its two labels.
#include <QApplication>
#include <QPushButton>
#include <QtTest>

#include <chrono>
#include <memory>

#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantController.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantSheet.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionsController.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionsSheet.h"
#include "BrevantoPrintUtility/pagelayout/LayoutControlWidgets.h"
#include "BrevantoPrintUtility/pagelayout/tests/LabelPDFFixtures.h"
#include "platform/files/Files.h"
#include "platform/process/Process.h"
#include "shared-model/ConfigStore.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace std::chrono_literals;

namespace {

// Counts the places where the text occurs, moving on by one character after each hit, so
// overlapping hits count too: "aa" is found twice in "aaa". A text with two "^XA" in it gives 2,
// one with none gives 0.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace

class ExtractionServerRoadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aGroupMadeInTheAssistantCutsTheServersJobIntoItsLabels() {
        // Declared first and so destroyed last: the store file opened below lies in this folder,
        // and the container has to let go of it before the folder goes.
        utility::test::AppTestHome home;
        brevanto::test::TempDir out;
        const auto twoUp = fixtures::writeFixture(
            home.path(), "two-up.pdf",
            fixtures::outlinesPDF(fixtures::a4H, fixtures::a4W, {{20, 30, 101.6, 152.4}, {150, 30, 101.6, 152.4}}));

        auto container = openModelContainer(home.path() / "utility.store");
        auto* printer = new PrinterSettings;
        // This id is what the job is addressed to further down, in server.uri("desk"). The two
        // have to stay the same, or the job goes to a printer the server does not have.
        printer->setId(QStringLiteral("desk"));
        printer->setName(QStringLiteral("Desk"));
        // The connection writes what would go to the device into files, and the device URI is the
        // folder that receives them. That is how the test can read the finished print data without
        // a printer.
        printer->setConnectionType(PrinterSettings::ConnectionType::RawToFile);
        printer->setDeviceURI(QString::fromStdString(out.path().string()));
        printer->setLanguage(QStringLiteral("ZPL"));
        printer->setResolution({203, 203});
        printer->setSizes({new LabelSize(QStringLiteral("4 x 6 Inch"), 10160, 15240)});
        QVERIFY(container->mainContext().insert(printer));
        QVERIFY(container->mainContext().save());

        // The list, its Add Extraction, the assistant: several labels, the
        // PDF, a printer of its own.
        auto* list = new ExtractionsSheet(
            new ExtractionsController(printer, [&] { (void)container->mainContext().save(); }));
        list->open();
        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        QTRY_VERIFY(list->assistant() && list->assistant()->isVisible());
        ExtractionAssistantSheet* assistant = list->assistant();
        QTest::mouseClick(assistant->multipleTile(), Qt::LeftButton);
        assistant->controller()->loadPDF(QString::fromStdString(twoUp.string()));
        // The assistant must have applied the PDF before Save is clicked. Otherwise the group
        // would be stored with the plain grid and not with the positions found in the file.
        QTRY_VERIFY(assistant->controller()->page()->hasPreview());
        QCOMPARE(assistant->controller()->page()->layout().across, 2);
        // Only the signal is sent here, without changing the popup's index first, because the test
        // needs the choice to take effect and does not look at the popup.
        Q_EMIT assistant->addAs()->popup()->selectionChosen(QStringLiteral("A separate printer"));
        QTest::mouseClick(assistant->saveButton(), Qt::LeftButton);
        // The group has arrived on the printer object itself, which the export then reads through
        // the container's context.
        QCOMPARE(printer->extractionGroups().size(), std::size_t(1));

        // Exported as the app exports it, and served.
        model::ConfigStore store({"Brevanto", "BrevantoPrintColour"}, "printers.json");
        // The export comes before the server starts, so the printer and its group are already in
        // printers.json when the server comes up.
        ConfigExporter::exportPrinters(container->mainContext(), store);
        server::testsupport::RunningServer server(SERVER_PATH);
        // Without a port there is nothing to send a job to, and the server's own output is the
        // best hint at why it did not start.
        QVERIFY2(server.port() > 0, server.output().c_str());
        // The options ask for IPP 2.0, a timeout of 30 seconds, a verbose test report and the PDF
        // as the file to print. The last argument is the print-job test that comes with CUPS, so
        // CUPS' test files must be installed.
        const std::vector<std::string> argv{"ipptool", "-V", "2.0", "-T", "30", "-tv", "-f", twoUp.string(),
                                            server.uri("desk"), "/usr/share/cups/ipptool/print-job.test"};
        auto run = process::run(argv, server::testsupport::limit(120s));
        QVERIFY(run);
        // Both the exit status and the report are checked, and the report is shown on a failure
        // because it names the step that went wrong.
        QVERIFY2(run->succeeded() && run->output.find("[FAIL]") == std::string::npos, run->output.c_str());

        // The printer's folder gets one job of two labels.
        std::string zpl;
        // A finished ipptool run means that the job was accepted, not that it was printed. The
        // folder is therefore read again and again until a file with content turns up, for up to
        // 60 seconds.
        QVERIFY2(server::testsupport::waitFor(
                     [&] {
                         for (const auto& e : std::filesystem::directory_iterator(out.path()))
                             if (auto bytes = files::readFile(e.path())) zpl = *bytes;
                         return !zpl.empty();
                     },
                     60s),
                 server.output().c_str());
        // In ZPL ^XA opens one label format, so two of them mean that the single PDF page was cut
        // into its two labels.
        QCOMPARE(count(zpl, "^XA"), std::size_t(2));
        // The list was made without a parent and without deleting itself on close, so the test has
        // to delete it.
        delete list;
    }
};

QTEST_MAIN(ExtractionServerRoadTest)
#include "tst_ExtractionServerRoad.moc"
