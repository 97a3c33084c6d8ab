// The settings page's widgets: the toolbar and its dialogs, the search
// field narrowing the form, the connection tiles with the Alt key, the rows
// of each connection type, PDF output and the command-set row. Under Xvfb
// the same cases keep screenshots of the page and its dialogs.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/app/UtilityRouter.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/printerpage/CommandSetRow.h"
#include "BrevantoPrintUtility/printerpage/ConnectionSectionView.h"
#include "BrevantoPrintUtility/printerpage/PrinterDetailsView.h"
#include "BrevantoPrintUtility/printerpage/tests/PageTestSupport.h"
// After the page's support, whose names of brevanto::test it would hide.
#include "BrevantoPrintUtility/mainwindow/tests/InkContrast.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::utility::pagetest;
using Type = PrinterSettings::ConnectionType;

namespace {

// Returns true without drawing on a platform other than xcb, so the QVERIFY around each call
// passes there. On xcb the result is that of saving the PNG, so a directory that cannot be written
// fails the case.
bool screenshot(QWidget* w, const QString& name) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    QDir().mkpath(QStringLiteral(BREVANTO_SCREENSHOT_DIR));
    // Waiting layout and paint events run first, or the picture could show the state before the
    // last change.
    QApplication::processEvents();
    return w->grab().save(QStringLiteral(BREVANTO_SCREENSHOT_DIR "/printerpage-") + name + QStringLiteral(".png"));
}

// One page with all it refers to. The view is declared last so that it is destroyed first, while
// the printer, context and services it was given still exist. The removal callback captures this,
// so a Page has to stay where it was built.
struct Page {
    PageHome home;
    PrinterSettings* printer;
    int removed = 0;
    std::unique_ptr<PrinterDetailsView> view;

    explicit Page(const QString& name, std::function<void(PrinterSettings&)> setUp = {}) {
        printer = home.newPrinter(name);
        // Runs before the view exists, so the page is built from these settings rather than
        // changed to them afterwards.
        if (setUp) setUp(*printer);
        view = std::make_unique<PrinterDetailsView>(*printer, home.context, home.services(), [this] { ++removed; });
        view->resize(860, 720);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Without a window manager (Xvfb) nothing gives the window focus.
        QApplication::setActiveWindow(view.get());
        view->activateWindow();
        (void)QTest::qWaitForWindowActive(view.get(), 2000);
        view->refresh();
    }
    template <class T = QWidget>
    T* find(const QString& name) const {
        return view->findChild<T*>(name);
    }
    // Asks for visibility relative to the page, so a widget counts as shown when neither it nor a
    // parent below the page is hidden. A name that is not found counts as not shown, so a negated
    // check also passes for a row that was never built.
    bool shown(const QString& name) const {
        auto* w = find(name);
        return w && w->isVisibleTo(view.get());
    }
    // Reads the tiles from the section at each call, which lets the QTRY checks see tiles added or
    // removed in the meantime. The casts are unchecked and rely on the section and its tiles being
    // of these classes.
    QStringList tileTitles() const {
        QStringList out;
        auto* section = static_cast<ConnectionSectionView*>(view->section(SectionID::connection));
        for (QWidget* t : section->typeTiles()->tiles()) out << static_cast<TileChoice*>(t)->title();
        return out;
    }
};

} // namespace

// Qt Test runs the slots in the order of their declaration. Each case builds its own Page or
// PageHome, so no printer carries over from one to the next; the shared router and the appearance
// belong to the whole process.
class PrinterDetailsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toolbarFollowsSavedNameAndInstallation();
    void searchNarrowsTheForm();
    void connectionTilesFollowTheAltKey();
    void rowsOfEachConnectionType();
    void deleteAndDiscardAskFirst();
    void aFailedInstallationOpensItsAlert();
    void exportAsksForAFile();
    void pdfOutputRows();
    void commandSetTilesOrCapsule();
    void screenshotsOfThreePrinters();
};

// Follows one printer from unsaved through installing to installed. Cancel gives way to Delete and
// Export at the first save, and until the installer reports back Save and Export are disabled
// while Delete remains usable.
void PrinterDetailsViewTest::toolbarFollowsSavedNameAndInstallation() {
    Page page("Desk");
    QVERIFY(page.view->cancelButton()->isVisibleTo(page.view.get()));
    QVERIFY(!page.view->deleteButton()->isVisibleTo(page.view.get()));
    QVERIFY(!page.view->exportButton()->isVisibleTo(page.view.get()));
    QVERIFY(page.view->saveButton()->isEnabled());
    QCOMPARE(page.view->saveButton()->accessibleName(), QString("Save"));
    // An empty name alone blocks saving. The checks poll because the button need not follow within
    // the setter call.
    page.printer->setName("");
    QTRY_VERIFY(!page.view->saveButton()->isEnabled());
    page.printer->setName("Desk");
    QTRY_VERIFY(page.view->saveButton()->isEnabled());

    QTest::mouseClick(page.view->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(page.view->deleteButton()->isVisibleTo(page.view.get()));
    QVERIFY(page.view->exportButton()->isVisibleTo(page.view.get()));
    QVERIFY(!page.view->cancelButton()->isVisibleTo(page.view.get()));
    QVERIFY(!page.view->saveButton()->isEnabled());
    QVERIFY(!page.view->exportButton()->isEnabled());
    QVERIFY(page.view->deleteButton()->isEnabled());
    // A second press finds Save disabled.
    QTest::mouseClick(page.view->saveButton(), Qt::LeftButton);
    // Still one installation after two presses: a click on a disabled button does nothing.
    QCOMPARE(page.home.installer.installs.size(), std::size_t(1));
    // The test's installer finishes only when told to, which is what makes the state in between
    // observable above.
    page.home.installer.complete({true, "Desk", "", true});
    QTRY_VERIFY(page.view->saveButton()->isEnabled());
    QVERIFY(page.view->exportButton()->isEnabled());
}

// The printer is set to PDF so that two sections are on the form and each search can keep one and
// hide the other.
void PrinterDetailsViewTest::searchNarrowsTheForm() {
    Page page("Desk", [](PrinterSettings& p) {
        p.setConnectionType(Type::PDF);
        p.setDeviceURI("PDF");
    });
    QLineEdit* search = page.view->searchField();
    QCOMPARE(search->accessibleName(), QString("Search settings"));
    QVERIFY(page.shown("connectionSection"));
    QVERIFY(page.shown("pdfSection"));
    QVERIFY(!page.view->clearSearchButton()->isVisibleTo(page.view.get()));

    UtilityRouter::shared().requestFind(); // Find of the window's menu (Ctrl+F)
    QTRY_VERIFY(search->hasFocus());
    // The checks after typing do not poll, so the form has to be narrowed by the time the last key
    // has been handled.
    QTest::keyClicks(search, "per page");
    QVERIFY(!page.shown("connectionSection"));
    QVERIFY(page.shown("pdfSection"));
    QVERIFY(page.view->clearSearchButton()->isVisibleTo(page.view.get()));
    QVERIFY(screenshot(page.view.get(), "search-pdf"));

    search->clear();
    // The connection section matches although a PDF printer shows no baud row, so the search
    // covers more than the rows now on view.
    QTest::keyClicks(search, "baud");
    QVERIFY(page.shown("connectionSection"));
    QVERIFY(!page.shown("pdfSection"));

    search->clear();
    // The leading spaces stay in the message: it quotes the text as typed, not a trimmed form.
    QTest::keyClicks(search, "  nothing like it");
    QVERIFY(!page.shown("connectionSection"));
    QVERIFY(page.view->noMatchLabel()->isVisibleTo(page.view.get()));
    QCOMPARE(page.view->noMatchLabel()->text(), QString("No settings match “  nothing like it”"));
    // Plain text keeps typed markup from being rendered as rich text.
    QCOMPARE(page.view->noMatchLabel()->textFormat(), Qt::PlainText);
    QVERIFY(screenshot(page.view.get(), "search-no-match"));

    // Escape empties the field but leaves the focus in it, so a new search can be typed at once.
    QTest::keyClick(search, Qt::Key_Escape);
    QCOMPARE(search->text(), QString());
    QVERIFY(search->hasFocus());
    QTRY_VERIFY(!page.view->noMatchLabel()->isVisibleTo(page.view.get()));
    QVERIFY(page.shown("connectionSection"));
    QVERIFY(!page.view->clearSearchButton()->isVisibleTo(page.view.get()));

    // Spaces alone narrow nothing, yet the field is not empty, so its clear button has something
    // to remove.
    QTest::keyClicks(search, "   ");
    QVERIFY(page.shown("connectionSection"));
    QVERIFY(!page.view->noMatchLabel()->isVisibleTo(page.view.get()));
    QTest::mouseClick(page.view->clearSearchButton(), Qt::LeftButton);
    QCOMPARE(search->text(), QString());
}

// Raw to File is offered while Alt is held or while it is the printer's type; otherwise there are
// five tiles.
void PrinterDetailsViewTest::connectionTilesFollowTheAltKey() {
    Page page("Desk");
    auto* section = static_cast<ConnectionSectionView*>(page.view->section(SectionID::connection));
    QCOMPARE(page.tileTitles(), QStringList({"USB", "Bonjour", "Network", "Bluetooth", "PDF"}));
    QVERIFY(section->keyMonitor());
    QCOMPARE(page.view->findChildren<OptionKeyMonitor*>().size(), 1);
    section->hide();
    section->show();
    // Hiding and showing the section must not leave a second monitor behind, so the count stays at
    // one.
    QCOMPARE(page.view->findChildren<OptionKeyMonitor*>().size(), 1);

    // The key goes to the search field, so the tiles have to react to Alt wherever the focus is in
    // the page.
    QTest::keyPress(page.view->searchField(), Qt::Key_Alt);
    QTRY_COMPARE(page.tileTitles().size(), 6);
    QCOMPARE(page.tileTitles().last(), QString("Raw to File"));
    QTest::keyRelease(page.view->searchField(), Qt::Key_Alt);
    QTRY_COMPARE(page.tileTitles().size(), 5);

    QTest::keyPress(page.view->searchField(), Qt::Key_Alt);
    QTRY_COMPARE(page.tileTitles().size(), 6);
    auto* raw = page.find<TileChoice>("connectionTypeTile_RawToFile");
    QVERIFY(raw);
    QCOMPARE(raw->accessibleName(), QString("Raw to File"));
    QTest::mouseClick(raw, Qt::LeftButton);
    QTest::keyRelease(page.view->searchField(), Qt::Key_Alt);
    QTRY_COMPARE(page.printer->connectionType(), Type::RawToFile);
    // Looked up anew at each poll, since a pointer kept from before could belong to a tile that
    // has been replaced.
    QTRY_VERIFY(page.find<TileChoice>("connectionTypeTile_RawToFile")->selected());
    // Alt is up again, but the chosen type keeps its tile: five plus one makes six. Choosing USB
    // then drops it.
    QCOMPARE(page.tileTitles().size(), 6);
    QTest::mouseClick(page.find<TileChoice>("connectionTypeTile_USB"), Qt::LeftButton);
    QTRY_COMPARE(page.tileTitles().size(), 5);

    // The search hiding the section removes the monitor; showing it again brings one.
    QTest::keyClicks(page.view->searchField(), "darkness");
    QTRY_VERIFY(!section->keyMonitor());
    page.view->searchField()->clear();
    QTRY_VERIFY(section->keyMonitor());
}

void PrinterDetailsViewTest::rowsOfEachConnectionType() {
    Page page("Desk");
    QVERIFY(page.shown("noUSBPrintersMessage"));
    QVERIFY(!page.shown("usbPortToggle"));

    QTest::mouseClick(page.find<TileChoice>("connectionTypeTile_Network"), Qt::LeftButton);
    QTRY_VERIFY(page.shown("addressField"));
    auto* address = page.find<QLineEdit>("addressField");
    QCOMPARE(address->accessibleName(), QString("Address"));
    QTest::keyClicks(address, "10.0.0.5:9100");
    QCOMPARE(page.printer->deviceURI(), QString("10.0.0.5:9100"));
    // The protocol list has five entries while SMB is set and four once LPD replaces it, so the
    // extra entry depends on the current protocol.
    page.printer->setNetworkType(NetworkType::SMB);
    QTRY_VERIFY(page.shown("smbWarning"));
    QCOMPARE(page.find<StretchPopup>("protocolPicker")->options().size(), 5);
    page.printer->setNetworkType(NetworkType::LPD);
    QTRY_VERIFY(page.shown("queueField"));
    QCOMPARE(page.find<StretchPopup>("protocolPicker")->options().size(), 4);
    QTest::keyClicks(page.find<QLineEdit>("queueField"), "raw");
    // The queue typed for LPD comes back as the path for IPP: both fields edit the same stored
    // value.
    page.printer->setNetworkType(NetworkType::IPP);
    QTRY_VERIFY(page.shown("pathField"));
    QCOMPARE(page.find<QLineEdit>("pathField")->text(), QString("raw"));

    QTest::mouseClick(page.find<TileChoice>("connectionTypeTile_Bluetooth"), Qt::LeftButton);
    QTRY_VERIFY(page.shown("noSerialPortsLabel"));
    // Changing the type has emptied the URI, so the network address is not taken for a serial
    // port.
    QCOMPARE(page.printer->deviceURI(), QString());
    auto* baud = page.find<StretchPopup>("baudPicker");
    QCOMPARE(baud->options().size(), 9);
    QCOMPARE(baud->selection(), QString("9600"));
    QCOMPARE(baud->accessibleName(), QString("Baud"));

    QTest::mouseClick(page.find<TileChoice>("connectionTypeTile_PDF"), Qt::LeftButton);
    QTRY_VERIFY(page.shown("pdfSection"));
    // Choosing the PDF tile fills in the URI by itself, with no field for the user to type it in.
    QCOMPARE(page.printer->deviceURI(), QString("PDF"));
    for (const char* name : {"addressField", "baudPicker", "noUSBPrintersMessage"}) QVERIFY(!page.shown(name));
}

// Covers both ways out of the page. An unsaved printer is discarded and nothing is exported; a
// saved one is deleted and the exported document no longer holds it.
void PrinterDetailsViewTest::deleteAndDiscardAskFirst() {
    {
        Page page("Draft");
        QTest::mouseClick(page.view->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(page.view->openAlert());
        QMessageBox* box = page.view->openAlert();
        QCOMPARE(box->objectName(), QString("discardConfirmation"));
        QCOMPARE(box->text(), QString("Discard the changes to “Draft”?"));
        QVERIFY(screenshot(box, "discard-dialog"));
        // The dialog's own cancel changes nothing.
        box->findChild<QPushButton*>("discardConfirmationCancel")->click();
        QTRY_VERIFY(!page.view->openAlert());
        // The controller's flag has to go down with the box; the next press then asks again.
        QVERIFY(!page.view->controller().isShowingCancelConfirmation());
        QCOMPARE(page.removed, 0);
        QTest::mouseClick(page.view->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(page.view->openAlert());
        // The alert is fetched again because the earlier pointer belongs to the box that was
        // closed. Only this confirmation raises the count from 0 to 1.
        page.view->openAlert()->findChild<QPushButton*>("discardConfirmationConfirm")->click();
        QTRY_COMPARE(page.removed, 1);
        QVERIFY(!page.home.exported());
    }
    {
        // Marked as saved before the page is built, which gives it Delete in place of Cancel.
        Page page("Saved", [](PrinterSettings& p) { p.setSaved(true); });
        QTest::mouseClick(page.view->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(page.view->openAlert());
        QMessageBox* box = page.view->openAlert();
        QCOMPARE(box->objectName(), QString("deleteConfirmation"));
        QCOMPARE(box->text(), QString("Delete “Saved”?"));
        QVERIFY(screenshot(box, "delete-dialog"));
        box->findChild<QPushButton*>("deleteConfirmationConfirm")->click();
        QTRY_COMPARE(page.removed, 1);
        QVERIFY(page.home.exported());
        QVERIFY(page.home.document().printers.empty());
    }
}

void PrinterDetailsViewTest::aFailedInstallationOpensItsAlert() {
    Page page("Desk");
    page.view->saveButton()->click();
    // The message carries markup and a line break on purpose: the alert has to show both
    // literally, as the plain text format ensures.
    page.home.installer.complete({false, "Desk", "<b>lpadmin</b> failed\n(Privileged helper unavailable: no)", false});
    QTRY_VERIFY(page.view->openAlert());
    QMessageBox* box = page.view->openAlert();
    QCOMPARE(box->objectName(), QString("installAlert"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->text(), QString("<b>lpadmin</b> failed\n(Privileged helper unavailable: no)"));
    QVERIFY(screenshot(box, "install-alert"));
    box->button(QMessageBox::Ok)->click();
    // Closing the box also clears the alert in the controller. Save is then enabled for another
    // try, and the printer counts as saved although its installation failed.
    QTRY_VERIFY(!page.view->controller().installAlert());
    QVERIFY(page.view->saveButton()->isEnabled());
    QVERIFY(page.printer->saved());
}

// The case drives the dialog from outside, so the page has to open it without blocking in a nested
// event loop.
void PrinterDetailsViewTest::exportAsksForAFile() {
    Page page("Front Desk", [](PrinterSettings& p) { p.setSaved(true); });
    QTest::mouseClick(page.view->exportButton(), Qt::LeftButton);
    QTRY_VERIFY(page.view->exportDialog());
    QFileDialog* dialog = page.view->exportDialog();
    QVERIFY(dialog->isVisible());
    // The dialog returns full paths, so the part after the last slash is compared. With an empty
    // list value(0) gives an empty string and the check fails instead of crashing.
    QCOMPARE(dialog->selectedFiles().value(0).section('/', -1), QString("Front Desk.json"));
    // Points the dialog into the test's own directory, then names the file again so that it
    // resolves there.
    dialog->setDirectory(QString::fromStdString(page.home.dev.path().string()));
    dialog->selectFile("Front Desk.json");
    QVERIFY(screenshot(dialog, "export-dialog"));
    // accept is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    const auto file = page.home.dev.path() / "Front Desk.json";
    QTRY_VERIFY(std::filesystem::exists(file));
    QTRY_COMPARE(page.find<QLabel>("otherActionStatusLabel")->text(), QString("Exported settings to Front Desk.json."));
    QVERIFY(!page.view->controller().showExportPanel());
}

void PrinterDetailsViewTest::pdfOutputRows() {
    Page page("PDFs", [](PrinterSettings& p) {
        p.setConnectionType(Type::PDF);
        p.setDeviceURI("PDF");
    });
    // Without a save location there is nothing to clear and no choice of how to save, so both
    // widgets stay hidden until a path is typed.
    QVERIFY(page.shown("saveLocationField"));
    QVERIFY(!page.shown("clearSaveLocationButton"));
    QVERIFY(!page.shown("saveAsPicker"));
    QTest::keyClicks(page.find<QLineEdit>("saveLocationField"), "/tmp/pdfs");
    QCOMPARE(page.printer->pdfSavePath(), QString("/tmp/pdfs"));
    QTRY_VERIFY(page.shown("saveAsPicker"));
    QCOMPARE(page.find<StretchPopup>("saveAsPicker")->selection(), QString("Single PDF"));
    page.find<StretchPopup>("saveAsPicker")->setCurrentIndex(1);
    // A Qt combo box sends activated for a user's choice and not for setCurrentIndex, so the
    // signal is sent by hand to stand for the click.
    Q_EMIT page.find<StretchPopup>("saveAsPicker")->activated(1);
    QCOMPARE(page.printer->pdfSaveMode(), QString("perPage"));
    QVERIFY(screenshot(page.view.get(), "pdf-printer"));
    QTest::mouseClick(page.find<QPushButton>("clearSaveLocationButton"), Qt::LeftButton);
    QCOMPARE(page.printer->pdfSavePath(), QString(""));
    QTRY_VERIFY(!page.shown("saveAsPicker"));
    // Clearing the location hides the picker but keeps its mode, so perPage still holds when a
    // location is entered again.
    QCOMPARE(page.printer->pdfSaveMode(), QString("perPage"));
}

// Tests the row without the page around it, so refresh is called by hand after each change to the
// printer. The row is declared after its controller and so is destroyed before it.
void PrinterDetailsViewTest::commandSetTilesOrCapsule() {
    PageHome h;
    PrinterSettings* p = h.newPrinter("Desk");
    p->setMake("Zebra");
    p->setModel("GK420d");
    p->setLanguage("ZPL");
    PrinterPageController page(*p, h.context, h.services());
    CommandSetRow row(page);
    row.show();
    // This model offers two command sets, ZPL in the first tile and EPL in the second.
    QCOMPARE(row.tiles()->tiles().size(), std::size_t(2));
    QVERIFY(static_cast<TileChoice*>(row.tiles()->tiles()[0])->selected());
    QTest::mouseClick(static_cast<TileChoice*>(row.tiles()->tiles()[1]), Qt::LeftButton);
    QCOMPARE(p->language(), QString("EPL"));
    row.refresh();
    QVERIFY(static_cast<TileChoice*>(row.tiles()->tiles()[1])->selected());
    // Tiles match the language by exact case: zpl does not select the ZPL tile.
    p->setLanguage("zpl");
    row.refresh();
    QVERIFY(!static_cast<TileChoice*>(row.tiles()->tiles()[0])->selected());
    p->setMake("Epson");
    p->setModel("CW-C4000e");
    row.refresh();
    // This model has a single command set, so the row names it in a capsule instead of offering
    // tiles.
    QCOMPARE(row.fixedLanguage(), QString("ESC/Label"));
    // The capsule reads as text must on its fill, dark and light, switched
    // as the app switches its appearance.
    auto* capsule = row.findChild<QLabel*>("commandSetCapsule");
    QVERIFY(capsule && capsule->isVisible());
    for (auto appearance : {AppAppearance::dark, AppAppearance::light}) {
        AppAppearance::apply(false, appearance);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(); // the queued turn
        // Measured at a point 4 pixels in from the left edge, at half height. A ratio up to 0.05
        // under the required contrast still passes.
        const qreal shown = brevanto::utility::test::inkContrastInWindow(capsule, QPoint(4, capsule->height() / 2));
        QVERIFY2(shown >= textContrast - 0.05, qPrintable(QString("the capsule reads at %1 : 1").arg(shown, 0, 'f', 2)));
    }
    // The appearance applies to the whole application, so it is put back for the case that
    // follows.
    AppAppearance::apply(false, AppAppearance::system);
    p->setMake("Nobody");
    row.refresh();
    // An unknown make falls back to ZPL as its fixed language.
    QCOMPARE(row.fixedLanguage(), QString("ZPL"));
}

// Each printer has its own block, so one page is closed and destroyed before the next one opens.
void PrinterDetailsViewTest::screenshotsOfThreePrinters() {
    {
        Page page("Warehouse ZPL", [](PrinterSettings& p) { p.setDeviceURI("usb://ZTC%20GK420d?serial=28J1&location=17"); });
        QVERIFY(page.view->offlineBanner()->isHidden()); // no availability watcher: available
        QVERIFY(page.shown("usbDevicePicker"));
        // The title comes from the URI with its escapes decoded: ZTC%20GK420d reads as ZTC GK420d,
        // and the serial and location after the question mark are left out.
        QCOMPARE(page.find<StretchPopup>("usbDevicePicker")->selection(), QString("ZTC GK420d"));
        QVERIFY(screenshot(page.view.get(), "zpl-usb"));
    }
    {
        Page page("Shipping TSPL", [](PrinterSettings& p) {
            p.setMake("TSC");
            p.setModel("TTP-247");
            p.setLanguage("TSPL");
            p.setConnectionType(Type::Network);
            p.setNetworkType(NetworkType::LPD);
            p.setNetworkQueue("raw");
            p.setDeviceURI("192.168.1.40");
        });
        QCOMPARE(page.find<QLineEdit>("addressField")->text(), QString("192.168.1.40"));
        QVERIFY(screenshot(page.view.get(), "tspl-network"));
    }
    {
        Page page("Colour Labels", [](PrinterSettings& p) {
            p.setMake("Epson");
            p.setModel("CW-C4000e");
            p.setLanguage("ESC/Label");
            p.setConnectionType(Type::Bonjour);
            p.setDeviceURI("bonjour://CW-C4000e Office?uuid=E-1");
            // The only saved printer of the three, so its picture shows the toolbar with Delete
            // and Export.
            p.setSaved(true);
        });
        QVERIFY(page.shown("bonjourDevicePicker"));
        QVERIFY(screenshot(page.view.get(), "esclabel-bonjour"));
    }
}

// Creates the QApplication that widgets need and runs the slots. The moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(PrinterDetailsViewTest)
#include "tst_PrinterDetailsView.moc"
