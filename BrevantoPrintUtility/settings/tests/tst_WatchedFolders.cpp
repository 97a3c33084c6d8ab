// The Watched Folders tab's state: adding with the defaults, removing, every
// field through printers.json, the path written as its field commits, and
// the texts derived from the document's printers.
#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

#include "BrevantoPrintUtility/settings/WatchedFoldersController.h"
#include "BrevantoPrintUtility/settings/tests/SettingsTestSupport.h"

using namespace brevanto::utility;
using brevanto::model::WatchedFolderConfig;

// The tests compare two sides: what the controller reports, and what stored() finds in the home's
// document. A change that stayed in the controller's memory would fail the second.
class WatchedFoldersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SettingsTestHome> home_;

    // Loads straight away, so whatever a test wants the tab to start with, such as
    // writePrinters(), must be written before this is called.
    std::unique_ptr<WatchedFoldersController> controller() {
        auto c = std::make_unique<WatchedFoldersController>(home_->store());
        c->loadFromDocument();
        return c;
    }
    // "p1" has two resolutions and two papers, "p2" has no resolution, so both the first-entry
    // rule and the fallback can be checked.
    void writePrinters() {
        brevanto::model::PrinterConfigDocument doc;
        doc.printers = {test::printer("p1", "Desk", {300, 600}, {"4 x 6", "2 x 1"}), test::printer("p2", "Shelf", {})};
        home_->write(doc);
    }
    // Returns a copy. Values can be taken straight from the result, but a reference into it needs
    // the vector kept alive, as the first test does with its folders variable.
    std::vector<WatchedFolderConfig> stored() { return home_->document().watchedFolders; }

private Q_SLOTS:
    void initTestCase() { home_ = std::make_unique<test::SettingsTestHome>(); }
    // The expected texts are the untranslated ones, so the translator is reset along with the
    // home, and no test depends on what ran before it.
    void init() {
        test::resetTranslator();
        home_->clear();
    }

    void addingOnAnEmptyDocument() {
        auto c = controller();
        QVERIFY(!c->selectedIndex());
        QSignalSpy inserted(c.get(), &WatchedFoldersController::folderInserted);
        // Adding writes at once: stored() is read right after it, with no commit in between.
        c->addFolder();
        QCOMPARE(inserted.count(), 1);
        const auto folders = stored();
        QCOMPARE(folders.size(), std::size_t(1));
        const WatchedFolderConfig& f = folders[0];
        QCOMPARE(f.path, std::string());
        QCOMPARE(f.printerID, std::string());
        QVERIFY(f.enabled);
        QVERIFY(f.notify);
        QVERIFY(!f.allowPDF);
        QVERIFY(!f.translateDPI);
        QCOMPARE(f.fromDPI, std::int64_t(203));
        QCOMPARE(f.afterPrint, std::string("move"));
        // The new folder becomes the selected one. The selection itself is the folder's id, and
        // the index is looked up from it.
        QCOMPARE(c->selectedIndex(), std::optional<int>(0));
        QCOMPARE(*c->selection(), QString::fromStdString(f.id));
        // An empty path and an empty printer id each get a text of their own, so the list never
        // shows a blank row for a folder just added.
        QCOMPARE(WatchedFoldersController::folderTitle(f.path), QStringLiteral("New Folder"));
        QCOMPARE(c->printerName(f.printerID), QStringLiteral("No printer selected"));
    }

    void aNewFolderTakesTheFirstPrinter() {
        writePrinters();
        auto c = controller();
        c->addFolder();
        QCOMPARE(stored()[0].printerID, std::string("p1"));
        QCOMPARE(c->printerName("p1"), QStringLiteral("Desk"));
        // Of the resolutions 300 and 600 the first counts, and the text for the tab is built from
        // that same value.
        QCOMPARE(c->printerResolution("p1"), std::int64_t(300));
        QCOMPARE(c->resolutionText("p1"), QString::fromUtf8("dpi  →  300 dpi (printer)"));
        // A printer without resolutions and an id that no printer has both fall back to 203, the
        // number a new folder also starts with as its fromDPI.
        QCOMPARE(c->printerResolution("p2"), std::int64_t(203)); // no resolution
        QCOMPARE(c->printerResolution("gone"), std::int64_t(203));
        QCOMPARE(c->paperNames("p1"), (QStringList{QStringLiteral("4 x 6"), QStringLiteral("2 x 1")}));
        QVERIFY(c->paperNames("gone").isEmpty());
    }

    void removingTakesTheSelectedFolderOnly() {
        auto c = controller();
        c->removeSelectedFolder(); // nothing selected: nothing happens
        c->addFolder();
        // The second folder is now the selected one, so the removal below must report index 1 and
        // leave the first folder alone.
        c->addFolder();
        const std::string kept = stored()[0].id;
        QSignalSpy removed(c.get(), &WatchedFoldersController::folderRemoved);
        c->removeSelectedFolder();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().first().toInt(), 1);
        // The selection is emptied and does not move on to the folder that remains.
        QVERIFY(!c->selection());
        QCOMPARE(stored().size(), std::size_t(1));
        QCOMPARE(stored()[0].id, kept);
    }

    void everyFieldRoundTrips() {
        writePrinters();
        auto c = controller();
        c->addFolder();
        // Choices and switches go through updateFolder(), which hands the folder to the callback
        // and stores the result. The path and the DPI are typed as text and have commit methods of
        // their own.
        c->updateFolder(0, [](WatchedFolderConfig& f) {
            f.enabled = false;
            f.printerID = "p2";
            f.allowPDF = true;
            f.pdfMedia = "2 x 1";
            f.translateDPI = true;
            f.notify = false;
            f.afterPrint = "delete";
        });
        c->commitPath(0, QStringLiteral("/srv/labels"));
        c->commitFromDPI(0, QStringLiteral("300"), QLocale::c());
        // A copy, set again after the next change and then compared whole with what the controller
        // loads.
        auto f = stored()[0];
        QVERIFY(!f.enabled);
        QCOMPARE(f.printerID, std::string("p2"));
        QVERIFY(f.allowPDF);
        QCOMPARE(f.pdfMedia, std::string("2 x 1"));
        QVERIFY(f.translateDPI);
        QCOMPARE(f.fromDPI, std::int64_t(300));
        QVERIFY(!f.notify);
        QCOMPARE(f.afterPrint, std::string("delete"));
        QCOMPARE(f.path, std::string("/srv/labels"));
        // Switching the PDF and DPI options off keeps their values.
        c->updateFolder(0, [](WatchedFolderConfig& x) {
            x.allowPDF = false;
            x.translateDPI = false;
        });
        f = stored()[0];
        QCOMPARE(f.pdfMedia, std::string("2 x 1"));
        QCOMPARE(f.fromDPI, std::int64_t(300));
        // Another showing of the tab reads the same back, and keeps the selection.
        const QString selected = *c->selection();
        // The selection is held as an id, so it survives the reload and is found again at index 0.
        c->loadFromDocument();
        QCOMPARE(c->folders()[0], f);
        QCOMPARE(*c->selection(), selected);
        QCOMPARE(c->selectedIndex(), std::optional<int>(0));
    }

    void dpiIsReadInTheLocaleAndStoredAsTyped() {
        auto c = controller();
        c->addFolder();
        // In German the dot groups thousands, so "1.200" is 1200. Read in the C locale it would be
        // 1.2.
        c->commitFromDPI(0, QStringLiteral("1.200"), QLocale(QLocale::German));
        QCOMPARE(stored()[0].fromDPI, std::int64_t(1200));
        // Text that is not a number leaves the stored 1200 as it was.
        c->commitFromDPI(0, QStringLiteral("twelve"), QLocale::c());
        QCOMPARE(stored()[0].fromDPI, std::int64_t(1200));
        // Zero and negative numbers are stored without clamping, so whoever reads fromDPI can meet
        // them.
        c->commitFromDPI(0, QStringLiteral("0"), QLocale::c());
        QCOMPARE(stored()[0].fromDPI, std::int64_t(0));
        c->commitFromDPI(0, QStringLiteral("-5"), QLocale::c());
        QCOMPARE(stored()[0].fromDPI, std::int64_t(-5));
    }

    void thePathIsWrittenOnlyWhenItCommits() {
        auto c = controller();
        c->addFolder();
        const std::string before = home_->bytes();
        QSignalSpy changed(c.get(), &WatchedFoldersController::folderChanged);
        // A new folder's path is empty and a null QString converts to an empty string, so the two
        // compare equal. No folderChanged is sent either.
        c->commitPath(0, QString()); // the same path: nothing is written
        QCOMPARE(home_->bytes(), before);
        QCOMPARE(changed.count(), 0);
        c->commitPath(0, QStringLiteral("~/Labels"));
        // The tilde is stored as typed and not expanded. The title is the last part of the path.
        QCOMPARE(stored()[0].path, std::string("~/Labels"));
        QCOMPARE(WatchedFoldersController::folderTitle(stored()[0].path), QStringLiteral("Labels"));
    }

    void aSelectionWhoseFolderWentShowsNothing() {
        auto c = controller();
        c->addFolder();
        // An empty document takes the place of the one with the folder, as if something else had
        // rewritten it while the tab was away.
        home_->write({});
        c->loadFromDocument();
        // The id stays although no folder has it any more. Code that needs a folder must therefore
        // ask selectedIndex(), as a set selection does not promise one.
        QVERIFY(c->selection());
        QVERIFY(!c->selectedIndex());
    }

    void anUndecodableDocumentIsNeverReplaced() {
        home_->writeBytes(test::undecodableDocument);
        auto c = controller();
        // The folder is added in memory, where the tab can show it, but a save would destroy
        // content that could not be read, so nothing is written and documentProblem() carries a
        // message.
        c->addFolder();
        QVERIFY(!c->documentProblem().isEmpty());
        QCOMPARE(c->folders().size(), std::size_t(1));
        QCOMPARE(home_->bytes(), test::undecodableDocument);
        // One file in the directory means that no temporary or backup file was left beside the
        // document either.
        QCOMPARE(home_->filesInDirectory(), std::size_t(1));
    }
};

QTEST_MAIN(WatchedFoldersTest)
#include "tst_WatchedFolders.moc"
