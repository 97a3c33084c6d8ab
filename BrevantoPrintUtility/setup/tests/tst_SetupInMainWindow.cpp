// The assistant as the main window opens it: Add a Printer presents the
// sheet, Create Printer puts the new printer into the window's store as a
// draft (not saved, not installed) and shows its page, and Start with a
// Blank Printer makes the window's own blank printer once the sheet is gone.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <QtTest>

#include "BrevantoPrintUtility/app/UtilityRouter.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ChoiceCard.h"
#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"
#include "BrevantoPrintUtility/mainwindow/tests/MainWindowTestSupport.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/pagelayout/LayoutControlWidgets.h"
#include "BrevantoPrintUtility/setup/ConnectStepView.h"
#include "BrevantoPrintUtility/setup/PageStepView.h"
#include "BrevantoPrintUtility/setup/tests/SetupTestSupport.h"

using namespace brevanto::utility;

// Each test drives a real ContentView by clicks and reads the result back from its controller and
// printer list. The members hold what the window is built on and are renewed for every test,
// except the bus and the flag below, which live as long as the test object. The view is local to
// each test, so it is gone before cleanup() releases what it points to.
class SetupInMainWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;
    std::unique_ptr<ModelContainer> container_;
    std::unique_ptr<test::HealthFixture> health_;
    std::unique_ptr<PrinterAvailability> availability_;
    // Shared with the assistant through environment(), so a test can still ask watched() after the
    // sheet has been destroyed.
    std::shared_ptr<brevanto::test::HotPlugUSBBus> bus_ = std::make_shared<brevanto::test::HotPlugUSBBus>();
    // Starts true so that the blank test fails if onBlank never runs; only that callback writes
    // it.
    bool sheetVisibleAtBlank_ = true;

    // Call it after init(): health and availability are handed over as raw pointers into the
    // fixture, which keeps ownership.
    ContentView::Environment environment() {
        ContentView::Environment env;
        env.health = health_->health.get();
        env.availability = availability_.get();
        // A plain label takes the place of the printer page, so these tests don't depend on the
        // page's own needs.
        env.makePrinterPage = [](PrinterSettings& p, PrinterAvailability&, std::function<void()>) {
            auto* page = new QLabel(QStringLiteral("Page of ") + p.name());
            page->setObjectName(QStringLiteral("testPage"));
            return page;
        };
        env.makeSetupAssistant = [this](QWidget* parent, std::function<void(PrinterSettings*)> onCreate,
                                        std::function<void()> onBlank) -> QDialog* {
            SetupAssistantController::Environment setup;
            setup.usbBackend = bus_;
            setup.bonjourBrowsers = test::quietBrowsers();
            setup.onCreate = std::move(onCreate);
            // Wraps the window's callback to note whether the sheet is still visible before the
            // blank printer is made. Asking afterwards would not show the order. A sheet that
            // can't be found under the parent counts as gone.
            setup.onBlank = [this, onBlank = std::move(onBlank), parent] {
                auto* sheet = parent->findChild<SetupAssistantSheet*>();
                sheetVisibleAtBlank_ = sheet && sheet->isVisible();
                onBlank();
            };
            return new SetupAssistantSheet(new SetupAssistantController(std::move(setup)), parent);
        };
        return env;
    }

private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    void init() {
        home_ = std::make_unique<test::AppTestHome>();
        container_ = openModelContainer(home_->path() / "utility.store");
        health_ = std::make_unique<test::HealthFixture>();
        availability_ = test::fakeAvailability();
    }
    // Releases in the reverse order of init(), so the container goes before the home directory
    // that holds its store file.
    void cleanup() {
        availability_.reset();
        health_.reset();
        container_.reset();
        home_.reset();
    }

    void addAPrinterOpensTheAssistantAndItsPrinterArrivesAsADraft() {
        ContentView view(container_->mainContext(), environment());
        view.show();
        QVERIFY(view.showsFirstRun());
        // The request goes through the shared router, not the view, so this also covers the
        // window's reaction to it. The sheet may appear on a later turn of the event loop, hence
        // the waiting check.
        UtilityRouter::shared().requestSetup();
        QTRY_VERIFY(view.setupSheet() && view.setupSheet()->isVisible());
        auto* sheet = qobject_cast<SetupAssistantSheet*>(view.setupSheet());
        QVERIFY(sheet);
        // A PDF printer needs no printer step, so the first Continue leads straight to the label
        // step. Each cast relies on the assistant already being at the expected step, since a null
        // result is not checked.
        qobject_cast<ConnectStepView*>(sheet->stepView())->pdfCard()->click();
        sheet->continueButton()->click(); // label
        sheet->continueButton()->click(); // page
        qobject_cast<PageStepView*>(sheet->stepView())->fullPageTile()->click();
        sheet->continueButton()->click(); // finish
        sheet->createButton()->click();
        // Checked without waiting: the sheet has to be hidden by the time the click returns, while
        // the controller's flag may follow later.
        QVERIFY(!sheet->isVisible());
        QTRY_VERIFY(!view.controller().showSetup());
        QCOMPARE(view.printers().rowCount(), 1);
        PrinterSettings* printer = view.controller().selectedPrinter();
        QVERIFY(printer);
        QCOMPARE(printer->name(), QStringLiteral("PDF Printer"));
        QCOMPARE(printer->connectionType(), PrinterSettings::ConnectionType::PDF);
        QVERIFY(!printer->saved());
        QVERIFY(!printer->installed());
        QCOMPARE(view.detailShown(), QStringLiteral("printer"));
        QTRY_VERIFY(!view.setupSheet()); // the sheet is gone with its discovery
        // Must come after the wait above, because the bus is let go only when the sheet and its
        // discovery are destroyed.
        QVERIFY(!bus_->watched());
    }

    void blankStartsTheWindowsOwnPrinterAfterTheSheetClosed() {
        ContentView view(container_->mainContext(), environment());
        view.show();
        UtilityRouter::shared().requestSetup();
        QTRY_VERIFY(view.setupSheet() && view.setupSheet()->isVisible());
        qobject_cast<SetupAssistantSheet*>(view.setupSheet())->blankButton()->click();
        // No event loop runs between the click and this check, so the callback has to fire within
        // the click, with the sheet already hidden.
        QVERIFY(!sheetVisibleAtBlank_);
        QCOMPARE(view.printers().rowCount(), 1);
        QCOMPARE(view.controller().selectedPrinter()->name(), QStringLiteral("Untitled Printer"));
    }

    void cancelAddsNothing() {
        ContentView view(container_->mainContext(), environment());
        view.show();
        UtilityRouter::shared().requestSetup();
        QTRY_VERIFY(view.setupSheet() && view.setupSheet()->isVisible());
        qobject_cast<SetupAssistantSheet*>(view.setupSheet())->cancelButton()->click();
        QTRY_VERIFY(!view.controller().showSetup());
        // Read only once the controller has dropped the setup flag, so a printer added while
        // closing would be counted.
        QCOMPARE(view.printers().rowCount(), 0);
    }
};

QTEST_MAIN(SetupInMainWindowTest)
#include "tst_SetupInMainWindow.moc"
