// The main window as the program assembles it: a selected printer shows its
// own settings page (made through the program's services, with USB, Bonjour
// and serial ports of the test's own), the page follows the selection, and
// the switch prompt reverts a printer against the program's printers.json.
// Under Xvfb it keeps a screenshot of the window with three printers, one of
// them showing its page.
#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QMessageBox>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

#include "BrevantoPrintUtility/actions/ActionsEditorSheet.h"
#include "BrevantoPrintUtility/app/program/ProgramServices.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"
#include "BrevantoPrintUtility/mainwindow/tests/MainWindowTestSupport.h"
#include "BrevantoPrintUtility/mainwindow/tests/ViewTestSupport.h"
#include "BrevantoPrintUtility/app/program/tests/ProgramTestSupport.h"
#include "BrevantoPrintUtility/app/program/tests/WindowWalk.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/PrinterDetailsView.h"
#include "platform/testing/TempHome.h"
#include "shared-model/ConfigStore.h"

using namespace brevanto::utility;
using namespace brevanto::utility::test;

class MainContentTest : public ProgramFixture {
    Q_OBJECT

    void click(ContentView& view, int row) {
        QListView* list = view.printerList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view.printers().index(row)).center());
    }

private Q_SLOTS:
    void initTestCase() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // One home for the whole run: the shared configuration store keeps
        // the folder it first saw.
        openServices([] { resetTranslator(); });
    }
    void init() {
        std::filesystem::remove_all(home_->path() / "store");
        std::filesystem::create_directories(home_->path() / "store");
        openStore(home_->path() / "store" / "utility.store");
        QVERIFY(addPrinter("desk", QStringLiteral("Desk Labels"), QStringLiteral("socket://192.0.2.10:9100")));
        QVERIFY(addPrinter("dock", QStringLiteral("Dock <b>Shipping</b>"), QStringLiteral("socket://192.0.2.11:9100")));
        QVERIFY(addPrinter("shelf", QStringLiteral("Shelf Tags"), QStringLiteral("/tmp/shelf-labels"),
                           PrinterSettings::ConnectionType::RawToFile));
        QVERIFY(context().save());
        // What the program's printers.json holds: nothing is unapplied.
        ConfigExporter::exportPrinters(context(), *services_->changeServices().store);
    }
    void cleanup() { closeStore(); }
    void cleanupTestCase() {
        services_.reset();
        home_.reset();
    }

    void aSelectedPrinterShowsItsSettingsPage() {
        QVERIFY(std::filesystem::exists(services_->changeServices().store->fileURL()));
        ContentView view(context(), environment());
        view.resize(1180, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.detailShown(), QStringLiteral("placeholder"));

        click(view, 1);
        QCOMPARE(view.controller().selectedPrinter()->id(), QStringLiteral("dock"));
        QCOMPARE(view.detailShown(), QStringLiteral("printer"));
        QVERIFY(view.detailPage());
        QCOMPARE(view.detailPage()->objectName(), QStringLiteral("printerDetailsView"));
        auto* page = qobject_cast<PrinterDetailsView*>(view.detailPage());
        QVERIFY(page);
        QVERIFY(page->isVisible());
        QCOMPARE(page->controller().printer(), view.controller().selectedPrinter());
        // Applying goes to the program's printers.json; the page sees the
        // printer as the file has it, and the window's own watcher.
        QCOMPARE(page->controller().services().change.store, services_->changeServices().store);
        QCOMPARE(page->controller().services().change.installer, services_->changeServices().installer);
        QCOMPARE(page->controller().services().availability, availability_.get());
        QVERIFY(page->controller().services().deviceFolder == devices_->path());
        // The Print Actions card opens the program's action editor.
        QVERIFY(page->controller().services().actionsEditor);
        std::unique_ptr<QDialog> editor(
            page->controller().services().actionsEditor(*page->controller().printer(), context(), nullptr));
        QVERIFY(qobject_cast<ActionsEditorSheet*>(editor.get()));
        editor.reset();
        QTest::qWait(200); // the page's first refresh
        QVERIFY(screenshot(&view, QStringLiteral("main-window-printer-page")));

        // Another printer: a page of its own; the jobs view and back.
        QPointer<QWidget> first = view.detailPage();
        click(view, 2);
        QCOMPARE(view.controller().selectedPrinter()->id(), QStringLiteral("shelf"));
        auto* second = qobject_cast<PrinterDetailsView*>(view.detailPage());
        QVERIFY(second && second != first);
        QCOMPARE(second->controller().printer()->id(), QStringLiteral("shelf"));
        QTRY_VERIFY(!first); // the old page goes
        view.controller().setShowJobs(true);
        QCOMPARE(view.detailShown(), QStringLiteral("jobs"));
        click(view, 0);
        QCOMPARE(view.detailShown(), QStringLiteral("printer"));
        QCOMPARE(qobject_cast<PrinterDetailsView*>(view.detailPage())->controller().printer()->id(),
                 QStringLiteral("desk"));
    }

    // The page tells the window when it discarded its printer.
    void aDraftDiscardedOnItsPageLeavesTheWindow() {
        ContentView view(context(), environment());
        view.resize(1180, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QPointer<PrinterSettings> draft = view.controller().startBlankPrinter();
        QVERIFY(draft);
        auto* page = qobject_cast<PrinterDetailsView*>(view.detailPage());
        QVERIFY(page);
        QCOMPARE(page->controller().printer(), draft.data());
        page->controller().discardDraft();
        QVERIFY(!view.controller().selectedPrinter());
        QCOMPARE(view.detailShown(), QStringLiteral("placeholder"));
        QCOMPARE(view.printers().rowCount(), 3);
        QTRY_VERIFY(!draft); // gone from the store, and then for good
    }

    // The prompt's Discard reverts against the program's printers.json, not
    // against some other store: the name the file holds comes back.
    void theSwitchPromptRevertsAgainstTheProgramsPrintersJson() {
        ContentView view(context(), environment());
        view.resize(1180, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        click(view, 0);
        PrinterSettings* desk = view.controller().selectedPrinter();
        QVERIFY(desk);
        desk->setName(QStringLiteral("Desk Labels (edited)"));
        QVERIFY(desk->hasUnappliedChanges(services_->changeServices().store));
        click(view, 2);
        QVERIFY(view.controller().showSwitchPrompt());
        QTRY_VERIFY(view.switchPrompt() && view.switchPrompt()->isVisible());
        auto* discard = view.switchPrompt()->findChild<QAbstractButton*>(QStringLiteral("switchDiscardButton"));
        QVERIFY(discard);
        discard->click();
        QCOMPARE(desk->name(), QStringLiteral("Desk Labels"));
        QCOMPARE(view.controller().selectedPrinter()->id(), QStringLiteral("shelf"));
        QCOMPARE(view.detailPage()->objectName(), QStringLiteral("printerDetailsView"));
    }
};

QTEST_MAIN(MainContentTest)
#include "tst_MainContent.moc"
