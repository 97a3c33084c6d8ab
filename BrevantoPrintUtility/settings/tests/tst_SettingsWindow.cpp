// The settings window's widgets offscreen (and under Xvfb, where each tab is
// kept as a screenshot): the tabs follow the router both ways and survive a
// change of language, and each tab's controls reach printers.json.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/LocalisedRoot.h"
#include "BrevantoPrintUtility/app/UserDefaults.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ListBarButton.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/mainwindow/tests/InkContrast.h"
#include "BrevantoPrintUtility/settings/DevicesController.h"
#include "BrevantoPrintUtility/settings/DevicesSettingsView.h"
#include "BrevantoPrintUtility/settings/EmailSettingsController.h"
#include "BrevantoPrintUtility/settings/EmailSettingsView.h"
#include "BrevantoPrintUtility/settings/GeneralSettingsController.h"
#include "BrevantoPrintUtility/settings/GeneralSettingsView.h"
#include "BrevantoPrintUtility/settings/SettingsRootView.h"
#include "BrevantoPrintUtility/settings/WatchedFoldersController.h"
#include "BrevantoPrintUtility/settings/WatchedFoldersSettingsView.h"
#include "BrevantoPrintUtility/settings/tests/SettingsTestSupport.h"

using namespace brevanto::utility;
using brevanto::localisation::AppLanguage;
using brevanto::model::HeldJob;

namespace {

// Searches the whole widget tree below the given parent by object name and type. On a miss it
// returns null after printing the name, and the tests use the result at once, so this warning is
// the clue to which widget was renamed or removed.
template <class T>
T* find(QWidget* in, const char* name) {
    T* w = in->findChild<T*>(QString::fromLatin1(name));
    if (!w) qWarning("no %s", name);
    return w;
}

// A window as the settings scene makes it: 640 × 480 around the view.
std::unique_ptr<QWidget> framed(QWidget* content) {
    auto w = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(w.get());
    // Without margins the view gets the window's full area, so layout and screenshots match the
    // fixed size set below.
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to the layout makes the window its parent. The tests can therefore create
    // views with a bare new and keep raw pointers: everything goes when the returned unique_ptr
    // does, and those pointers are valid no longer than that.
    layout->addWidget(content);
    w->setFixedSize(SettingsRootView::windowSize);
    return w;
}

} // namespace

// Each private slot is a separate test that builds a view over a fresh configuration, drives it
// with simulated input, then compares both the widgets and the document read back from disk. The
// settings home is shared by the tests, so one that needs data writes it before it creates its
// view.
class SettingsWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SettingsTestHome> home_;

    // Writes the fixture many tests count on: two printers, one approved device, Bonjour sharing
    // on and one email account. The first printer carries 300 dpi and two media for the watched
    // folder tests, and the second has markup in its name. AirPrint and watched folders are left
    // at their defaults, so changes here can shift counts and texts expected further down.
    void writeDocument() {
        brevanto::model::PrinterConfigDocument doc;
        doc.printers = {test::printer("p1", "Warehouse Labels", {300, 300}, {"4 x 6 in", "2 x 1 in"}),
                        test::printer("p2", "Front Desk <b>Receipts</b>")};
        brevanto::model::AllowedDevice mac;
        mac.mac = "3C:22:FB:10:20:30";
        mac.name = "Office iMac";
        doc.allowedDevices = {mac};
        doc.bonjourSharingEnabled = true;
        brevanto::model::EmailAccount account;
        account.name = "Shop";
        account.host = "smtp.shop.test";
        account.fromAddress = "labels@shop.test";
        doc.emailAccounts = {account};
        home_->write(doc);
    }

private Q_SLOTS:
    // Runs once before the first test. The style is fixed here so that the colours and shading
    // measured in the contrast tests don't vary with the desktop's own style.
    void initTestCase() {
        home_ = std::make_unique<test::SettingsTestHome>();
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
    // Runs before each test and undoes what the previous one may have left in process-wide state:
    // the translator, the files in the settings home and the tab held by the shared router.
    void init() {
        test::resetTranslator();
        home_->clear();
        SettingsRouter::shared().setSelectedTab(SettingsTab::general);
    }

    void tabsFollowTheRouterBothWays() {
        writeDocument();
        // A router of its own keeps this test away from the shared one. It is declared before the
        // window, so it is destroyed after it and outlives the view that holds on to it.
        SettingsRouter router;
        auto* root = new SettingsRootView(router);
        auto window = framed(root);
        window->show();
        QCOMPARE(root->tabs()->count(), 4);
        const QStringList labels = {QStringLiteral("General"), QStringLiteral("Watched Folders"),
                                    QStringLiteral("Devices"), QStringLiteral("Email")};
        // The position of each label matters as much as its text, because tabs are also selected
        // by index below: 0 is General and 3 is Email.
        for (int i = 0; i < 4; ++i) QCOMPARE(root->tabs()->tabText(i), labels[i]);
        QCOMPARE(root->tab(), SettingsTab::general);
        router.setSelectedTab(SettingsTab::devices); // a link while the window is open
        QCOMPARE(root->tab(), SettingsTab::devices);
        QVERIFY(root->page(SettingsTab::devices)->isVisible());
        // The other direction: the tab bar is moved as a user would move it, and the router has to
        // report the new tab.
        root->tabs()->setCurrentIndex(3);
        QCOMPARE(router.selectedTab(), SettingsTab::email);
        // The window as the user sees it, on each tab.
        const char* names[] = {"general", "watched-folders", "devices", "email"};
        for (int i = 0; i < 4; ++i) {
            root->tabs()->setCurrentIndex(i);
            // Runs the event loop for a moment so that the newly shown page is laid out and
            // painted before it is captured.
            QTest::qWait(50);
            test::screenshot(window.get(), QStringLiteral("settings-window-") + QLatin1String(names[i]));
        }
    }

    void aLanguageChangeRebuildsTheWindowOnItsTab() {
        // The root is given a factory rather than a finished view, because it has to build the
        // content again for each language. Both builds use the shared router, which is what
        // carries the selected tab from the old view to the new one.
        auto* root = new LocalisedRoot([] { return new SettingsRootView(SettingsRouter::shared()); });
        auto window = framed(root);
        window->show();
        SettingsRouter::shared().setSelectedTab(SettingsTab::devices);
        // A QPointer turns null when its widget is destroyed, so it can later tell whether the old
        // view was really deleted or merely replaced on screen.
        QPointer<QWidget> before = root->content();
        QSignalSpy rebuilt(root, &LocalisedRoot::rebuilt);
        LanguageSetting::shared().setLanguage(AppLanguage::german);
        // The QTRY macros keep the event loop running while they wait, so the rebuild and the
        // deletion of the old view may both happen after setLanguage has returned.
        QTRY_COMPARE(rebuilt.count(), 1);
        QTRY_VERIFY(!before);
        // The content has to be fetched again here, as the earlier view is gone by now.
        auto* now = qobject_cast<SettingsRootView*>(root->content());
        QVERIFY(now);
        QCOMPARE(now->tab(), SettingsTab::devices);
        QCOMPARE(now->tabs()->tabText(0), QStringLiteral("Allgemein"));
        // The language is process-wide, so it goes back to English for the tests that follow.
        // Waiting for the second rebuild means none is still outstanding when the window is
        // destroyed.
        LanguageSetting::shared().setLanguage(AppLanguage::english);
        QTRY_COMPARE(rebuilt.count(), 2);
    }

    void generalTab() {
        writeDocument();
        auto* view = new GeneralSettingsView;
        auto window = framed(view);
        window->show();
        auto* bonjour = find<CardToggleRow>(view, "bonjourSharingRow");
        auto* airPrint = find<CardToggleRow>(view, "airPrintRow");
        // The first state comes from the written document: sharing was set to true there, while
        // AirPrint was left at its default of off.
        QVERIFY(bonjour->isOn());
        QVERIFY(!airPrint->isOn());
        QVERIFY(airPrint->isEnabled());
        // The click goes to the switch inside the row, not to the row itself, and the document is
        // read back straight afterwards, so the change must be saved without waiting for the event
        // loop.
        QTest::mouseClick(airPrint->toggle(), Qt::LeftButton);
        QVERIFY(home_->document().airPrintEnabled);
        // AirPrint depends on Bonjour sharing. Turning sharing off must also turn AirPrint off and
        // disable its row, and both values must reach the file, or AirPrint would stay enabled in
        // the document while its row shows it off.
        QTest::mouseClick(bonjour->toggle(), Qt::LeftButton);
        QVERIFY(!airPrint->isOn());
        QVERIFY(!airPrint->isEnabled());
        QVERIFY(!home_->document().bonjourSharingEnabled);
        QVERIFY(!home_->document().airPrintEnabled);
        // Updates come with the package: a statement, no switch and no button.
        QCOMPARE(find<QLabel>(view, "updatesNote")->text(),
                 QStringLiteral("Your package manager keeps Brevanto Print Colour up to date with the rest of your system."));
        // These two use findChild directly because absence is the expected result, and the helper
        // would print a warning for it.
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("checkForUpdatesButton")));
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("automaticUpdatesRow")));
        // Goes through every button on the tab, whatever its object name, and checks both the
        // visible text and the accessible name, so an update button added under another name is
        // caught too.
        for (QAbstractButton* b : view->findChildren<QAbstractButton*>())
            for (const QString& name : {b->text(), b->accessibleName()})
                QVERIFY2(!name.contains(QStringLiteral("update"), Qt::CaseInsensitive), qPrintable(name));
        auto* popup = find<StretchPopup>(view, "languagePopup");
        // The count includes the System entry at index 0, so adding or dropping an entry in the
        // popup means changing this number.
        QCOMPARE(popup->count(), 12);
        QCOMPARE(popup->itemText(0), QStringLiteral("System"));
        // Turns sharing on again, which leaves the AirPrint row enabled for the screenshots.
        QTest::mouseClick(bonjour->toggle(), Qt::LeftButton);
        test::screenshot(window.get(), QStringLiteral("settings-general"));
        QTest::mouseClick(find<TileChoice>(view, "appearanceDarkTile"), Qt::LeftButton);
        QVERIFY(find<TileChoice>(view, "appearanceDarkTile")->selected());
        // The choice must be stored as well as shown: the tile's selection alone would not survive
        // a restart.
        QCOMPARE(UserDefaults::value(AppAppearance::defaultsKey).toString(), QStringLiteral("dark"));
        // Leaves time for the new palette and the tile's selection animation to finish before the
        // capture.
        QTest::qWait(200);
        test::screenshot(window.get(), QStringLiteral("settings-general-dark"));
        // Appearance applies to the whole application and is stored, so the system setting is
        // chosen again before the test ends.
        QTest::mouseClick(find<TileChoice>(view, "appearanceSystemTile"), Qt::LeftButton);
    }

    void watchedFoldersTab() {
        writeDocument();
        auto* view = new WatchedFoldersSettingsView;
        auto window = framed(view);
        window->show();
        auto* remove = find<ListBarButton>(view, "removeFolderButton");
        // With no folder in the document nothing is selected, so there is nothing to remove and
        // the detail stack shows page 0, the empty state. Page 1 is the editor for the selected
        // folder.
        QVERIFY(!remove->isEnabled());
        QCOMPARE(find<QStackedWidget>(view, "folderDetail")->currentIndex(), 0);
        test::screenshot(window.get(), QStringLiteral("settings-watched-folders-empty"));
        // Adding creates the folder and selects it at once, which is why the remove button and the
        // editor page become available without a click in the list. The new folder starts with the
        // document's first printer, hence Warehouse Labels below.
        QTest::mouseClick(find<ListBarButton>(view, "addFolderButton"), Qt::LeftButton);
        QVERIFY(remove->isEnabled());
        QCOMPARE(find<QStackedWidget>(view, "folderDetail")->currentIndex(), 1);
        QCOMPARE(find<QLabel>(view, "folderTitle")->text(), QStringLiteral("New Folder"));
        QCOMPARE(find<QLabel>(view, "folderPrinter")->text(), QStringLiteral("Warehouse Labels"));
        // Typing writes nothing; Return commits the path.
        auto* path = find<QLineEdit>(view, "folderPathField");
        path->setFocus();
        QTest::keyClicks(path, QStringLiteral("/srv/labels"));
        QCOMPARE(home_->document().watchedFolders[0].path, std::string());
        // Once committed, the path also gives the folder its title: the last component of
        // /srv/labels replaces New Folder.
        QTest::keyClick(path, Qt::Key_Return);
        QCOMPARE(home_->document().watchedFolders[0].path, std::string("/srv/labels"));
        QCOMPARE(find<QLabel>(view, "folderTitle")->text(), QStringLiteral("labels"));
        // The printer picker: "Please Select", then the document's printers, shown as plain text.
        auto* printer = find<QComboBox>(view, "folderPrinterPicker");
        // Three entries are the placeholder plus the two printers in the document, so a printer's
        // position in the picker is one higher than in the file.
        QCOMPARE(printer->count(), 3);
        QCOMPARE(printer->itemText(0), QStringLiteral("Please Select"));
        QCOMPARE(printer->currentText(), QStringLiteral("Warehouse Labels"));
        // The media row is of use only when PDFs are accepted, so it stays hidden until that
        // switch is turned on.
        QVERIFY(!find<QWidget>(view, "pdfMediaRow")->isVisible());
        QTest::mouseClick(find<CardToggleRow>(view, "allowPDFRow")->toggle(), Qt::LeftButton);
        QVERIFY(find<QWidget>(view, "pdfMediaRow")->isVisible());
        auto* media = find<QComboBox>(view, "pdfMediaPicker");
        // The selected printer has two media and the picker has three entries, so one entry comes
        // before them and index 2 is the second medium, 2 x 1 in.
        QCOMPARE(media->count(), 3);
        // Emits the signal a user's choice would send. This does not move the combo box's current
        // index, so the view has to take the choice from the signal's argument for the check below
        // to pass.
        media->activated(2);
        QCOMPARE(home_->document().watchedFolders[0].pdfMedia, std::string("2 x 1 in"));
        QTest::mouseClick(find<CardToggleRow>(view, "translateDPIRow")->toggle(), Qt::LeftButton);
        // The 300 comes from the resolution given to the first printer in the fixture, so the
        // label follows the folder's printer and not a fixed text.
        QCOMPARE(find<QLabel>(view, "printerResolutionLabel")->text(), QString::fromUtf8("dpi  →  300 dpi (printer)"));
        auto* dpi = find<QLineEdit>(view, "fromDPIField");
        dpi->setFocus();
        // Selecting the old value first makes the typed digits replace it. Otherwise 600 would be
        // inserted next to what the field already held.
        dpi->selectAll();
        QTest::keyClicks(dpi, QStringLiteral("600"));
        QTest::keyClick(dpi, Qt::Key_Return);
        QCOMPARE(home_->document().watchedFolders[0].fromDPI, std::int64_t(600));
        // Entry 1 is stored as the word delete, not as its index or its translated label, so the
        // file means the same in any interface language.
        find<QComboBox>(view, "afterPrintPicker")->activated(1);
        QCOMPARE(home_->document().watchedFolders[0].afterPrint, std::string("delete"));
        test::screenshot(window.get(), QStringLiteral("settings-watched-folders"));

        // "Choose…" opens a dialog without blocking; the choice replaces the path.
        QTest::mouseClick(find<QPushButton>(view, "chooseFolderButton"), Qt::LeftButton);
        // If the dialog ran its own blocking loop, the click above would not return and the test
        // would hang here. The view hands out its dialog so that the test can drive it without
        // knowing how it is built.
        QFileDialog* dialog = view->folderDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        const QString chosen = QString::fromStdString((home_->path() / "Drop").string());
        QDir().mkpath(chosen);
        // Stands in for the user's choice, with a slash added at the end. The stored path and the
        // field must both come out without it: a choice of Drop/ is saved as Drop.
        Q_EMIT dialog->fileSelected(chosen + QStringLiteral("/"));
        dialog->close();
        QCOMPARE(home_->document().watchedFolders[0].path, chosen.toStdString());
        QCOMPARE(path->text(), chosen);

        // Removing the last folder clears the selection, so the stack falls back to its empty
        // page.
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY(home_->document().watchedFolders.empty());
        QCOMPARE(find<QStackedWidget>(view, "folderDetail")->currentIndex(), 0);
    }

    // Names that come from printers.json and the file system show on one
    // line in their own direction: a right-to-left override as a visible
    // replacement, a line break as a space, in the folder's row and in the
    // printer picker.
    void watchedFolderNamesFromOutsideShowOnOneLine() {
        brevanto::model::PrinterConfigDocument doc;
        // The name holds U+202E, which would make the text after it display reversed, and a line
        // break. In the picker and the row the first becomes U+FFFD and the second a space, giving
        // one line that ends in Shelf.
        doc.printers = {test::printer("p1", "eman\u202Etxt.exe\nShelf")};
        brevanto::model::WatchedFolderConfig folder;
        // The title is the path's last component, so /srv/ is dropped and the rest gets the same
        // treatment: an override after drop and a line break before here.
        folder.path = "/srv/drop\u202Efdp.exe\nhere";
        folder.printerID = "p1";
        doc.watchedFolders = {folder};
        home_->write(doc);
        auto* view = new WatchedFoldersSettingsView;
        auto window = framed(view);
        window->show();
        QCOMPARE(find<QLabel>(view, "folderTitle")->text(), QString::fromUtf8("drop\uFFFDfdp.exe here"));
        QCOMPARE(find<QLabel>(view, "folderPrinter")->text(), QString::fromUtf8("eman\uFFFDtxt.exe Shelf"));
        // Selecting the row brings the folder into the editor, whose picker is then checked. Entry
        // 0 is the placeholder, so the document's single printer is entry 1.
        find<QListWidget>(view, "folderList")->setCurrentRow(0);
        QCOMPARE(find<QComboBox>(view, "folderPrinterPicker")->itemText(1), QString::fromUtf8("eman\uFFFDtxt.exe Shelf"));
    }

    // Each folder row's symbol, name and printer stand out from what they
    // are drawn on, the selection's fill or the list, in either appearance
    // and as the selection moves from row to row.
    void folderRowsReadOnAndOffTheSelection() {
        writeDocument();
        auto* view = new WatchedFoldersSettingsView;
        auto window = framed(view);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* add = find<ListBarButton>(view, "addFolderButton");
        // Two folders are needed so that, whichever one is selected, there is also a row drawn on
        // the plain list background.
        QTest::mouseClick(add, Qt::LeftButton);
        QTest::mouseClick(add, Qt::LeftButton);
        auto* list = find<QListWidget>(view, "folderList");
        QCOMPARE(list->count(), 2);
        // Covers four states, two appearances times two selected rows, and measures both rows in
        // each of them.
        for (auto appearance : {AppAppearance::light, AppAppearance::dark})
            for (int current : {0, 1}) {
                AppAppearance::apply(false, appearance);
                list->setCurrentRow(current);
                // Lets the palette change and the moved selection take effect on the row widgets
                // before the picture is taken.
                QTest::qWait(20);
                // The whole viewport is grabbed, not the single labels, because the selection's
                // fill is drawn by the list behind the row widgets and would be missing from a
                // label's own picture.
                const QImage shown = list->viewport()->grab().toImage();
                for (int i = 0; i < list->count(); ++i) {
                    QWidget* row = list->itemWidget(list->item(i));
                    // What the row stands on: the selection's fill (Fusion
                    // shades it a little), or the list.
                    const QColor surface = list->palette().color(i == current ? QPalette::Highlight : QPalette::Base);
                    // The two texts have to reach a contrast of 4.5 : 1, while the symbol needs 3
                    // : 1.
                    for (auto [name, least] : {std::pair{"folderSymbol", 3.0}, {"folderTitle", 4.5}, {"folderPrinter", 4.5}}) {
                        QWidget* part = find<QWidget>(row, name);
                        // Cuts out one part of the row. Its position is mapped to the viewport
                        // first, since the picture uses the viewport's coordinates and not the
                        // row's.
                        QImage ink = shown.copy(QRect(part->mapTo(list->viewport(), QPoint(0, 0)), part->size()));
                        ink.setPixelColor(0, 0, surface); // measured against the surface
                        QVERIFY2(test::inkContrast(ink, QPoint(0, 0)) >= least,
                                 qPrintable(QStringLiteral("%1 of row %2, row %3 selected, %4: %5 : 1")
                                                .arg(QLatin1String(name)).arg(i).arg(current)
                                                .arg(appearance == AppAppearance::dark ? "dark" : "light")
                                                .arg(test::inkContrast(ink, QPoint(0, 0)), 0, 'f', 2)));
                    }
                }
            }
        // Puts the application-wide appearance back for the tests that follow.
        AppAppearance::apply(false, AppAppearance::system);
    }

    // A held job its client sent without a name reads in the interface
    // language; a name of its own stays as it came.
    void aJobWithoutANameReadsInTheInterfaceLanguage() {
        // A new job already has an id, from which the document's file name is made. Its name is
        // left unset, which is the case under test.
        HeldJob unnamed;
        unnamed.documentFile = unnamed.id + ".pdf";
        HeldJob named = unnamed;
        // The copy above took over the first job's id as well. Without an id and file name of its
        // own, the second job would be stored under the identity of the first.
        named.id = brevanto::model::makeUUIDString();
        named.documentFile = named.id + ".pdf";
        named.jobName = "Lieferschein";
        for (const HeldJob& j : {unnamed, named}) QVERIFY(home_->store().saveHeldJob(j, "%PDF"));
        // The language is set before the view is created, because this view stands alone, without
        // the root that rebuilds content on a change.
        LanguageSetting::shared().setLanguage(AppLanguage::german);
        auto* view = new DevicesSettingsView;
        auto window = framed(view);
        window->show();
        // The held jobs may appear some time after the view is built, so the test waits up to ten
        // seconds for both names instead of reading them at once.
        QTRY_COMPARE_WITH_TIMEOUT(view->findChildren<QLabel*>(QStringLiteral("heldJobName")).size(), 2, 10000);
        QStringList names;
        for (auto* l : view->findChildren<QLabel*>(QStringLiteral("heldJobName"))) names << l->text();
        // Sorting makes the comparison independent of the order in which the two jobs are listed.
        names.sort();
        // The language goes back before the comparison, because a failed QCOMPARE leaves the
        // function at once and would skip anything after it.
        LanguageSetting::shared().setLanguage(AppLanguage::english);
        QCOMPARE(names, (QStringList{QStringLiteral("Druckauftrag"), QStringLiteral("Lieferschein")}));
    }

    void devicesTab() {
        writeDocument();
        // Three jobs cover both kinds of card. The first two share a hardware address and so
        // belong to one waiting device, while the third has no address and ends up among the
        // unidentified jobs.
        HeldJob a;
        a.jobName = "Shipping label <i>42</i>";
        a.mac = "A4:83:E7:01:02:03";
        a.ip = "192.168.1.23";
        a.userName = "Ann's iPhone";
        a.documentFile = a.id + ".pdf";
        // The copy keeps the address, IP and user name, which is what groups the two jobs under
        // one device. The id, file name and job name are then made its own.
        HeldJob b = a;
        b.id = brevanto::model::makeUUIDString();
        b.documentFile = b.id + ".pdf";
        b.jobName = "Invoice";
        HeldJob u;
        u.jobName = "From nowhere";
        u.documentFile = u.id + ".pdf";
        for (const HeldJob& j : {a, b, u}) QVERIFY(home_->store().saveHeldJob(j, "%PDF"));
        auto* view = new DevicesSettingsView;
        auto window = framed(view);
        window->resize(640, 720);
        // Replaces the fixed size set by the helper, giving the cards more height than the normal
        // settings window has.
        window->setFixedSize(640, 720);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QWidget*>(QStringLiteral("pendingDevicesCard")), 10000);
        QVERIFY(find<QWidget>(view, "unidentifiedJobsCard"));
        QCOMPARE(find<QLabel>(view, "pendingDeviceTitle")->text(), QStringLiteral("Ann's iPhone"));
        QCOMPARE(find<QLabel>(view, "pendingDeviceAddress")->text(),
                 QString::fromUtf8("A4:83:E7:01:02:03  •  192.168.1.23"));
        // Counts the jobs from this device alone: three are stored, but the one without an address
        // is not included.
        QCOMPARE(find<QLabel>(view, "pendingDeviceJobCount")->text(), QStringLiteral("2 jobs held"));
        QCOMPARE(find<QLineEdit>(view, "pendingDeviceNameField")->text(), QStringLiteral("Ann's iPhone"));
        // A job name is shown as it is, never as markup.
        bool plain = false;
        // Looks through all the job names because their order is not assumed. Matching text is not
        // enough on its own: a label left to detect the format could render the tags, so the plain
        // text format is required too.
        for (auto* l : view->findChildren<QLabel*>(QStringLiteral("heldJobName")))
            plain = plain || (l->text() == QStringLiteral("Shipping label <i>42</i>") && l->textFormat() == Qt::PlainText);
        QVERIFY(plain);
        test::screenshot(window.get(), QStringLiteral("settings-devices"));
        // An approved device's name is written when its field commits.
        auto* deviceName = find<QLineEdit>(view, "approvedDeviceNameField");
        deviceName->setFocus();
        // The typed characters are added after the existing name, and the file must still hold the
        // old one until Return is pressed.
        QTest::keyClicks(deviceName, QStringLiteral(" 2"));
        QCOMPARE(home_->document().allowedDevices[0].name, std::string("Office iMac"));
        QTest::keyClick(deviceName, Qt::Key_Return);
        QCOMPARE(home_->document().allowedDevices[0].name, std::string("Office iMac 2"));
        // Approving moves the waiting device to the approved list: its card disappears, and the
        // fixture's one device plus this one make two, in the file as well as on screen.
        QTest::mouseClick(find<QPushButton>(view, "approveButton"), Qt::LeftButton);
        QTRY_VERIFY(!view->findChild<QWidget*>(QStringLiteral("pendingDevicesCard")));
        QCOMPARE(home_->document().allowedDevices.size(), std::size_t(2));
        QCOMPARE(view->findChildren<QWidget*>(QStringLiteral("approvedDevice")).size(), 2);
        // The waiting device's card has gone, so this button belongs to the unidentified job,
        // whose card must disappear once its single job is discarded.
        QTest::mouseClick(view->findChildren<QPushButton*>(QStringLiteral("discardButton")).first(), Qt::LeftButton);
        QTRY_VERIFY(!view->findChild<QWidget*>(QStringLiteral("unidentifiedJobsCard")));
        QTest::mouseClick(view->findChildren<QToolButton*>(QStringLiteral("deleteDeviceButton")).last(), Qt::LeftButton);
        // Deleting one of the two approved devices has to leave one row and one entry in the file.
        // The rows are waited for, as they may be rebuilt after the click returns.
        QTRY_COMPARE(view->findChildren<QWidget*>(QStringLiteral("approvedDevice")).size(), 1);
        QCOMPARE(home_->document().allowedDevices.size(), std::size_t(1));
    }

    void aPathBeingTypedStaysWithItsFolderWhenAnotherIsAdded() {
        // The bar's buttons take no focus from the field: the selection moves
        // to the new folder while the typed path is still uncommitted.
        writeDocument();
        auto* view = new WatchedFoldersSettingsView;
        auto window = framed(view);
        window->show();
        window->activateWindow();
        // Losing focus is what commits a field here, and focus events depend on the window being
        // active, so the test does not start typing before that.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* add = find<ListBarButton>(view, "addFolderButton");
        QTest::mouseClick(add, Qt::LeftButton);
        // One field serves whichever folder is selected. That is the risk being tested: if the
        // selection moved before the text was committed, the path would be written to the wrong
        // folder.
        auto* path = find<QLineEdit>(view, "folderPathField");
        path->setFocus();
        QTest::keyClicks(path, QStringLiteral("/srv/first"));
        // The second click has to save /srv/first to folder 0 before the new folder is selected.
        // The field is then refilled from folder 1, whose path is still empty.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(home_->document().watchedFolders.size(), std::size_t(2));
        QCOMPARE(home_->document().watchedFolders[0].path, std::string("/srv/first"));
        QCOMPARE(path->text(), QString());
        // Typed into the second folder, the path goes there as the field commits.
        QTest::keyClicks(path, QStringLiteral("/srv/second"));
        // Commits by losing focus instead of by Return. Folder 0 is compared again to show that
        // the second path did not overwrite the first.
        path->clearFocus();
        QCOMPARE(home_->document().watchedFolders[0].path, std::string("/srv/first"));
        QCOMPARE(home_->document().watchedFolders[1].path, std::string("/srv/second"));
    }

    void aNameBeingTypedStaysWithItsDeviceWhenAnotherIsDeleted() {
        // Deleting rebuilds the rows; the field being typed into commits as
        // its focus leaves, into the list without the deleted device. Pressed
        // as a screen reader presses it, the button takes no focus first.
        brevanto::model::PrinterConfigDocument doc;
        for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
            brevanto::model::AllowedDevice d;
            // The last digit of the address is the name's first letter, which gives endings 3A, 3B
            // and 3C: distinct, and still valid hexadecimal because the names begin with A, B and
            // C. A name beginning with a later letter would break this.
            d.mac = std::string("3C:22:FB:10:20:3") + name[0];
            d.name = name;
            doc.allowedDevices.push_back(d);
        }
        home_->write(doc);
        auto* view = new DevicesSettingsView;
        auto window = framed(view);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // These pointers belong to the rows that exist now. Deleting a device replaces the rows,
        // so the list must not be used after that point.
        auto fields = view->findChildren<QLineEdit*>(QStringLiteral("approvedDeviceNameField"));
        QCOMPARE(fields.size(), 2 + 1);
        fields[1]->setFocus();
        fields[1]->selectAll();
        QTest::keyClicks(fields[1], QStringLiteral("Bravo 2"));
        // The first button belongs to Alpha. Calling click() triggers it without a mouse press, so
        // the typed text is still uncommitted when the deletion starts.
        view->findChildren<QToolButton*>(QStringLiteral("deleteDeviceButton")).first()->click();
        QTRY_COMPARE(view->findChildren<QWidget*>(QStringLiteral("approvedDevice")).size(), 2);
        const auto devices = home_->document().allowedDevices;
        QCOMPARE(devices.size(), std::size_t(2));
        // Bravo was at index 1 and moves to 0 once Alpha is gone. A commit that still used the old
        // index would rename Charlie, so both names are checked.
        QCOMPARE(devices[0].name, std::string("Bravo 2"));
        QCOMPARE(devices[1].name, std::string("Charlie"));
    }

    // Accounts are read from the configuration file, which other programs
    // and machines write too: each row's title and caption are one line in
    // their own direction, and the stored names stay.
    void emailAccountTitlesAreShownText() {
        // Unicode's first strong isolate and its closing mark. Wrapped around a text, they keep
        // its direction from affecting what stands next to it.
        const std::string fsi = "\u2068", pdi = "\u2069";
        // A stored name and sender address, followed by the title and caption the row should show
        // for them.
        struct Case {
            std::string name, from, title, caption;
        };
        // In the second case the address ends in two line break characters, each shown as a space,
        // so with the separator's own space there are three before the dot. In the third, control
        // characters map to their visible symbols, 0x07 to U+2407 and 0x1B to U+241B, while
        // U+009B, written as two UTF-8 bytes, becomes U+FFFD. The last name is right-to-left and
        // gets the isolate marks.
        const Case cases[] = {
            {"Shop \u202Elanigiro", "a@shop.test", "Shop \uFFFDlanigiro", "a@shop.test · smtp.test"},
            {"two\nlines\tand tab", "b@shop.test\r\n", "two lines and tab", "b@shop.test   · smtp.test"},
            {"bell\x07 \xC2\x9B", "c\x1B@shop.test", "bell\u2407 \uFFFD", "c\u241B@shop.test · smtp.test"},
            {"\u05D7\u05E0\u05D5\u05EA", "d@shop.test", fsi + "\u05D7\u05E0\u05D5\u05EA" + pdi, "d@shop.test · smtp.test"},
        };
        brevanto::model::PrinterConfigDocument doc;
        for (const Case& c : cases) {
            brevanto::model::EmailAccount account;
            account.name = c.name;
            account.host = "smtp.test";
            account.fromAddress = c.from;
            doc.emailAccounts.push_back(account);
        }
        home_->write(doc);
        auto* view = new EmailSettingsView;
        auto window = framed(view);
        window->show();
        const auto titles = view->findChildren<QLabel*>(QStringLiteral("emailAccountTitle"));
        const auto captions = view->findChildren<QLabel*>(QStringLiteral("emailAccountCaption"));
        // The sizes are compared first, as the loop below indexes both lists by case. It also
        // relies on the rows standing in the order of the accounts in the file.
        QCOMPARE(titles.size(), qsizetype(std::size(cases)));
        QCOMPARE(captions.size(), qsizetype(std::size(cases)));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            QCOMPARE(titles[qsizetype(i)]->text(), QString::fromStdString(cases[i].title));
            QCOMPARE(captions[qsizetype(i)]->text(), QString::fromStdString(cases[i].caption));
        }
        // The second name still has its line break and tab in the file: the clean-up is for
        // display and must not be written back.
        QCOMPARE(home_->document().emailAccounts.at(1).name, cases[1].name);
    }

    void emailTab() {
        writeDocument();
        auto* view = new EmailSettingsView;
        auto window = framed(view);
        window->setFixedSize(640, 900);
        window->show();
        QCOMPARE(find<QLabel>(view, "emailAccountTitle")->text(), QStringLiteral("Shop"));
        QCOMPARE(find<QLabel>(view, "emailAccountCaption")->text(), QString::fromUtf8("labels@shop.test · smtp.shop.test"));
        QTest::mouseClick(find<QPushButton>(view, "addAccountButton"), Qt::LeftButton);
        // The editor may open after the click has returned, so it is waited for.
        QTRY_VERIFY(find<QWidget>(view, "accountEditor"));
        // While the editor is open the add button may be either missing or hidden. Both are
        // accepted, so the null check has to come before isVisible().
        QVERIFY(!find<QPushButton>(view, "addAccountButton") ||
                !find<QPushButton>(view, "addAccountButton")->isVisible());
        auto* save = find<QPushButton>(view, "saveAccountButton");
        // Saving is refused until the required fields are filled. The server and sender address
        // typed below are enough to enable it, without a user name.
        QVERIFY(!save->isEnabled());
        QCOMPARE(find<QLineEdit>(view, "portField")->text(), QStringLiteral("587"));
        QTest::keyClicks(find<QLineEdit>(view, "serverField"), QStringLiteral("mail.test"));
        QTest::keyClicks(find<QLineEdit>(view, "fromAddressField"), QStringLiteral("a@mail.test"));
        QVERIFY(save->isEnabled());
        // Choosing this tile changes the port from 587 to 25 by itself. The test has not typed
        // into the port field before this.
        QTest::mouseClick(find<TileChoice>(view, "securityTile2"), Qt::LeftButton);
        QCOMPARE(find<QLineEdit>(view, "portField")->text(), QStringLiteral("25"));
        // The tile alone does not bring up the warning. It appears once a user name is entered
        // too, because only then is there a login to warn about.
        QVERIFY(!find<QLabel>(view, "clearLoginWarning")->isVisible());
        QTest::keyClicks(find<QLineEdit>(view, "usernameField"), QStringLiteral("ann"));
        QVERIFY(find<QLabel>(view, "clearLoginWarning")->isVisible());
        QTest::qWait(250); // the tiles' selection blends over 0.15 s
        test::screenshot(window.get(), QStringLiteral("settings-email-editor"));
        QTest::mouseClick(find<QPushButton>(view, "cancelAccountButton"), Qt::LeftButton);
        // The condition is evaluated again and again while waiting, and the button may not exist
        // in the early rounds, so it is checked for null each time.
        QTRY_VERIFY(find<QPushButton>(view, "addAccountButton") && find<QPushButton>(view, "addAccountButton")->isVisible());
        test::screenshot(window.get(), QStringLiteral("settings-email"));
    }

    void everyControlIsNamedAfterItsLabel() {
        writeDocument();
        SettingsRouter router;
        auto* root = new SettingsRootView(router);
        auto window = framed(root);
        window->show();
        for (int i = 0; i < 4; ++i) {
            // Each page has to be the current one while it is checked, since buttons on hidden
            // pages don't count as visible and would be skipped below. The cast further down also
            // relies on SettingsTab's values following the order of the tabs.
            root->tabs()->setCurrentIndex(i);
            for (auto* b : root->page(static_cast<SettingsTab>(i))->findChildren<QAbstractButton*>()) {
                if (!b->isVisible()) continue;
                QVERIFY2(!b->objectName().isEmpty(), qPrintable(b->text() + QStringLiteral(" in ") + b->parentWidget()->objectName()));
                QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
                // In a button's text a doubled ampersand stands for a literal one, so Approve &&
                // Print has to be announced as Approve & Print. Buttons without text are exempt
                // from the match but still need an accessible name.
                if (!b->text().isEmpty()) QCOMPARE(b->accessibleName(), QString(b->text()).replace(QStringLiteral("&&"), QStringLiteral("&")));
            }
            // Text fields are checked whether or not they are visible, so those in rows that start
            // hidden need names as well.
            for (auto* e : root->page(static_cast<SettingsTab>(i))->findChildren<QLineEdit*>()) {
                QVERIFY(!e->objectName().isEmpty());
                QVERIFY2(!e->accessibleName().isEmpty(), qPrintable(e->objectName()));
            }
        }
    }

    // The Devices tab's Discard, Approve & Print and Delete buttons and the
    // tabs' symbols, made in the light appearance, stand out from what they
    // stand on once the dark one is chosen on the General tab, and again
    // back in the light one.
    void theButtonsFollowAnAppearanceSwitch() {
        writeDocument();
        // One job with a device address and one without, so that both the waiting device's card
        // and the unidentified jobs' card are on the tab.
        HeldJob a;
        a.jobName = "Shipping label";
        a.mac = "A4:83:E7:01:02:03";
        a.documentFile = a.id + ".pdf";
        HeldJob u;
        u.jobName = "From nowhere";
        u.documentFile = u.id + ".pdf";
        for (const HeldJob& j : {a, u}) QVERIFY(home_->store().saveHeldJob(j, "%PDF"));
        // The light appearance must be in force before the view is created: the test is about
        // buttons made under one palette and then shown under another.
        AppAppearance::apply(false, AppAppearance::light);
        SettingsRouter router;
        auto* root = new SettingsRootView(router);
        auto window = framed(root);
        window->setFixedSize(640, 720);
        window->show();
        root->tabs()->setCurrentIndex(int(SettingsTab::devices));
        // The cards have to exist before the switch. If they were built after it, they would take
        // the new colours from the start and prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(root->findChild<QWidget*>(QStringLiteral("pendingDevicesCard")), 10000);
        // Dark comes first as the change from the starting appearance, then light as the way back,
        // which would show colours stuck at the dark values.
        for (const char* tile : {"appearanceDarkTile", "appearanceLightTile"}) {
            root->tabs()->setCurrentIndex(int(SettingsTab::general));
            QTest::mouseClick(find<TileChoice>(root, tile), Qt::LeftButton);
            root->tabs()->setCurrentIndex(int(SettingsTab::devices));
            QTest::qWait(50);
            const QImage shown = window->grab().toImage();
            int measured = 0;
            for (const char* name : {"discardButton", "approveButton", "deleteDeviceButton"})
                for (QAbstractButton* b : root->findChildren<QAbstractButton*>(QString::fromLatin1(name))) {
                    // Hidden buttons have no pixels in the window's picture, so they are neither
                    // measured nor counted.
                    if (!b->isVisibleTo(window.get())) continue;
                    const QImage button = shown.copy(QRect(b->mapTo(window.get(), QPoint(0, 0)), b->size()));
                    // Discard and Approve are push buttons with text and need 4.5 : 1. The delete
                    // button is a tool button, so the cast gives null and the limit is 3 : 1.
                    const qreal least = qobject_cast<QPushButton*>(b) ? 4.5 : 3.0;
                    QVERIFY2(test::inkContrast(button) >= least,
                             qPrintable(QStringLiteral("%1 after %2: %3 : 1").arg(QLatin1String(name), QLatin1String(tile))
                                            .arg(test::inkContrast(button), 0, 'f', 2)));
                    ++measured;
                }
            // Guards against a loop that finds nothing and passes: a renamed or hidden button
            // would lower the count. Four buttons are expected from the two cards and the one
            // approved device together.
            QCOMPARE(measured, 4);
            // The tabs' symbols, on the window.
            for (int i = 0; i < root->tabs()->count(); ++i) {
                // The 16 pixel symbol is drawn at (2, 2) on a 20 pixel square, leaving a border of
                // 2 pixels. The corner pixel used as the reference is therefore plain window
                // colour.
                QImage symbol(20, 20, QImage::Format_RGB32);
                symbol.fill(root->palette().color(QPalette::Window));
                QPainter(&symbol).drawPixmap(2, 2, root->tabs()->tabIcon(i).pixmap(16));
                QVERIFY2(test::inkContrast(symbol, QPoint(0, 0)) >= 3.0, qPrintable(root->tabs()->tabText(i)));
            }
        }
        AppAppearance::apply(false, AppAppearance::system);
    }
};

// Supplies main(), which creates the application object and runs the test slots. The moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(SettingsWindowTest)
#include "tst_SettingsWindow.moc"
