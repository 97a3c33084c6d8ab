// The main window on a real store: first run and split view as printers
// come and go, the selection with its save-or-discard prompt, blank and
// assistant printers, the rows' status and the Jobs badge, the router's
// requests, the settings opener, and the server banner. Under Xvfb it keeps
// screenshots of the window with three printers and the banner, with the
// jobs view, and of the first-run panel.
#include <QAbstractButton>
#include <QBoxLayout>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QToolButton>
#include <QScrollBar>
#include <QSplitter>
#include <QtTest>

#include <memory>
#include <set>

#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/app/SettingsRouter.h"
#include "BrevantoPrintUtility/app/UtilityRouter.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/mainwindow/JobsView.h"
#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"
#include "BrevantoPrintUtility/mainwindow/ServerBanner.h"
#include "BrevantoPrintUtility/mainwindow/tests/InkContrast.h"
#include "BrevantoPrintUtility/mainwindow/tests/MainWindowTestSupport.h"
#include "BrevantoPrintUtility/mainwindow/tests/ViewTestSupport.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/ModelContext.h"

using namespace brevanto::utility;
using namespace brevanto::utility::test;
using State = brevanto::server::JobRecord::State;
using PState = brevanto::server::PrinterStatus::State;

namespace {

// Builds a printer that is in no context yet, so a test can still change it before handing it to
// insert() or addAssistantPrinter(). The id is what the fake operations' set and the server's
// status entries are matched by, so it must be distinct within a test.
PrinterSettings* printer(const char* id, const QString& name, const QString& uri = {},
                         PrinterSettings::ConnectionType type = PrinterSettings::ConnectionType::Network) {
    auto* p = PrinterSettings::initNewPrinter(name);
    p->setId(QString::fromLatin1(id));
    p->setConnectionType(type);
    p->setDeviceURI(uri);
    p->setSaved(true); // as a printer of printers.json
    return p;
}

// Finds a button by its object name anywhere below the box, since a message box keeps its buttons
// in an inner widget. It gives null for an unknown name, and the callers click the result without
// a check.
QAbstractButton* promptButton(QMessageBox* box, const char* name) {
    return box->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

} // namespace

// Qt Test runs the private slots in order, with init() before and cleanup() after each test
// function, so no test sees another's printers, calls or flags. A window is a local of its test
// and is destroyed on return, before cleanup() takes down the store and the health object it was
// built on.
class MainWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppTestHome> home_;
    // Opened on a file below home_, so it has to be closed before home_ goes.
    std::unique_ptr<ModelContainer> container_;
    std::unique_ptr<HealthFixture> health_;
    // The window gets this and the health object as raw pointers, so both must outlive it.
    std::unique_ptr<PrinterAvailability> availability_;
    // What the fake printer operations were asked and answer.
    std::set<QString> unapplied_;
    // One entry for each apply or revert, in call order, as "apply A". An empty list proves that a
    // prompt was left without touching the printer.
    QStringList calls_;
    bool dark_ = false;
    int settingsOpened_ = 0;

    ModelContext& context() { return container_->mainContext(); }

    // Gives a window the fakes of this fixture. The lambdas capture this and read the members when
    // they are called, so a test can add to unapplied_ after the window is built and still change
    // its answers. Without a page the factory stays unset.
    ContentView::Environment environment(bool withPage = true) {
        ContentView::Environment env;
        env.openSettings = [this] { ++settingsOpened_; };
        env.health = health_->health.get();
        env.availability = availability_.get();
        if (withPage)
            env.makePrinterPage = [](PrinterSettings& p, PrinterAvailability&, std::function<void()>) {
                // The printer's name goes into the label, so a test can tell whose page is shown,
                // and not merely that some page is.
                auto* page = new QLabel(QStringLiteral("Page of ") + p.name());
                page->setObjectName(QStringLiteral("testPage"));
                return page;
            };
        // Keyed by id and not by pointer, so a test marks a printer by inserting "A", with no need
        // for the object.
        env.controller.hasUnappliedChanges = [this](const PrinterSettings& p) { return unapplied_.contains(p.id()); };
        env.controller.applyChanges = [this](PrinterSettings& p, ModelContext&) {
            calls_ << QStringLiteral("apply ") + p.id();
            // Once applied, the printer no longer counts as changed; otherwise leaving it later
            // would prompt again.
            unapplied_.erase(p.id());
        };
        // The id's prefix decides what a discard does: "draftC" leaves the store, while "A" would
        // stay in it with its changes dropped.
        env.controller.revertChanges = [this](PrinterSettings& p, ModelContext& c) {
            calls_ << QStringLiteral("revert ") + p.id();
            // A printer printers.json never held goes, as the real revert does.
            if (p.id().startsWith(QLatin1String("draft"))) {
                c.remove(&p);
                (void)c.save();
            }
            unapplied_.erase(p.id());
        };
        env.controller.darkAppearance = [this] { return dark_; };
        return env;
    }

    // Sends a real mouse click, so the list's own selection handling runs as it does for a user.
    // visualRect() is in viewport coordinates, hence the viewport as target. The row must be laid
    // out and in view, or the click lands elsewhere.
    void click(ContentView& view, int row) {
        QListView* list = view.printerList();
        const QRect r = list->visualRect(view.printers().index(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Reads the list's selection, with -1 for none, and not the controller's. Tests check both, as
    // a refused switch must leave them agreeing.
    int selectedRow(ContentView& view) {
        const auto rows = view.printerList()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

private Q_SLOTS:
    // Runs once, before the first test. One fixed style keeps sizes and screenshots from following
    // the desktop's own.
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    // The order matters: the home comes first because the store is a file in it. The store starts
    // empty, so a window built without inserts begins in the first run.
    void init() {
        home_ = std::make_unique<AppTestHome>();
        container_ = openModelContainer(home_->path() / "utility.store");
        health_ = std::make_unique<HealthFixture>();
        availability_ = fakeAvailability();
        unapplied_.clear();
        calls_.clear();
        dark_ = false;
        settingsOpened_ = 0;
    }
    // Takes things down in the reverse of init()'s order, the store's folder last. The settings
    // router is shared by the whole process, so an opener left in it would carry over into the
    // next test.
    void cleanup() {
        availability_.reset();
        health_.reset();
        container_.reset();
        home_.reset();
        SettingsRouter::shared().setOpenSettings({});
    }

    // Goes the full circle: an empty store shows the first run, the blank printer brings the list,
    // and deleting that one printer brings the first run back.
    void firstRunUntilThereIsAPrinterAndBackWhenItGoes() {
        ContentView view(context(), environment());
        view.resize(900, 560);
        view.show();
        QVERIFY(view.showsFirstRun());
        QVERIFY(!health_->health->timerStarted()); // nothing to watch yet
        QVERIFY(brevanto::utility::test::screenshot(&view, QStringLiteral("main-window-first-run")));

        auto* blank = view.findChild<QPushButton*>(QStringLiteral("startBlankPrinterButton"));
        QVERIFY(blank && blank->isVisible());
        QCOMPARE(blank->accessibleName(), QStringLiteral("Start with a Blank Printer"));
        // It reads as text must on the window, dark and light, switched as
        // the app switches its appearance.
        const QPalette before = QApplication::palette();
        for (const auto& [name, palette] : {std::pair{"dark", AppAppearance::darkPalette()},
                                            std::pair{"light", AppAppearance::lightPalette()}}) {
            QApplication::setPalette(palette);
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(); // the followers' queued turn
            const qreal shown = brevanto::utility::test::inkContrastInWindow(blank);
            // The ratio is measured from the drawn window, so it may fall short of the limit by up
            // to 0.05. The message names the palette and the ratio reached.
            QVERIFY2(shown >= textContrast - 0.05,
                     qPrintable(QStringLiteral("%1: the link reads at %2 : 1").arg(QLatin1String(name)).arg(shown, 0, 'f', 2)));
        }
        // The palette belongs to the application, so without this the following tests would run
        // with the light one, the last of the loop.
        QApplication::setPalette(before);
        blank->click();
        QVERIFY(!view.showsFirstRun());
        PrinterSettings* created = view.controller().selectedPrinter();
        QVERIFY(created);
        QCOMPARE(created->name(), QStringLiteral("Untitled Printer"));
        // Black, as dark_ is false here; the dark test below expects white from the same step.
        QCOMPARE(created->iconColor(), (ColorComponents{0, 0, 0}));
        QCOMPARE(selectedRow(view), 0);
        QCOMPARE(view.detailShown(), QStringLiteral("printer"));
        // The list shown starts the server poll and the watchers.
        QVERIFY(health_->health->timerStarted());
        QVERIFY(availability_->started());
        // A draft: inserted, not saved.
        QVERIFY(context().hasChanges(created));

        // The page deletes its printer and reports it: the placeholder, then
        // the first run again.
        context().remove(created);
        // The controller is told after the removal, when the printer is already out of the store.
        // It must then drop its selection, which would otherwise point to a deleted printer.
        view.controller().printerRemovedByPage();
        QVERIFY(view.showsFirstRun());
        QVERIFY(!view.controller().selectedPrinter());
    }

    // The controller asks for the appearance through the darkAppearance callback, so setting dark_
    // is enough and no palette has to change.
    void darkAppearanceGivesABlankPrinterAWhiteIcon() {
        dark_ = true;
        ContentView view(context(), environment());
        PrinterSettings* p = view.controller().startBlankPrinter();
        QCOMPARE(p->iconColor(), (ColorComponents{1, 1, 1}));
        // The assistant's printer takes the same check.
        auto* made = printer("assistant", QStringLiteral("Made"));
        view.controller().addAssistantPrinter(made);
        // Read back through the pointer that was handed over, so the controller must colour that
        // very object and not a copy.
        QCOMPARE(made->iconColor(), (ColorComponents{1, 1, 1}));
    }

    void switchingAwayFromUnappliedChangesAsksFirst() {
        // Rows follow the order of insertion: Alpha is row 0, Beta row 1 and Gamma row 2. The
        // clicks below rely on it.
        QVERIFY(context().insert(printer("A", QStringLiteral("Alpha"), QStringLiteral("127.0.0.1:9100"))));
        QVERIFY(context().insert(printer("B", QStringLiteral("Beta"), QStringLiteral("127.0.0.1:9101"))));
        QVERIFY(context().insert(printer("draftC", QStringLiteral("Gamma"))));
        QVERIFY(context().save());
        ContentView view(context(), environment());
        view.resize(900, 560);
        view.show();
        // The clicks need a window that is on screen and laid out, or the rows have no usable
        // rectangles.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.detailShown(), QStringLiteral("placeholder")); // nothing chosen at first
        click(view, 0);
        QCOMPARE(view.controller().selectedPrinter()->id(), QStringLiteral("A"));
        QCOMPARE(view.detailPage()->objectName(), QStringLiteral("testPage"));

        // Unapplied changes: the prompt, and the list keeps Alpha.
        unapplied_.insert(QStringLiteral("A"));
        // The click on Beta finds Alpha in unapplied_. The controller then keeps Beta as pending
        // and asks, and the list's selection goes back to row 0 although the click was on row 1.
        click(view, 1);
        QVERIFY(view.controller().showSwitchPrompt());
        QMessageBox* box = view.switchPrompt();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Save changes to Alpha?"));
        QCOMPARE(box->informativeText(), QStringLiteral("This printer has changes that haven't been applied yet."));
        QCOMPARE(selectedRow(view), 0);
        QCOMPARE(view.controller().pendingPrinter()->id(), QStringLiteral("B"));
        QVERIFY(brevanto::utility::test::screenshot(box, QStringLiteral("main-window-switch-prompt")));
        // Cancel forgets the pending Beta and changes nothing else. Neither fake operation may
        // run, so calls_ stays empty.
        promptButton(box, "switchCancelButton")->click();
        QVERIFY(!view.controller().showSwitchPrompt());
        QVERIFY(!view.controller().pendingPrinter());
        QCOMPARE(view.controller().selectedPrinter()->id(), QStringLiteral("A"));
        QCOMPARE(selectedRow(view), 0);
        QVERIFY(calls_.isEmpty());

        // Save applies Alpha and moves on; the jobs view, when it showed,
        // goes on showing.
        view.jobsButton()->click();
        QCOMPARE(view.detailShown(), QStringLiteral("jobs"));
        // Cancel left "A" in unapplied_, so the same click prompts again with no new insert.
        click(view, 1);
        // The macro evaluates this again and again while events run. The pointer test comes first
        // because there may be no box yet on the early rounds.
        QTRY_VERIFY(view.switchPrompt() && view.switchPrompt()->isVisible());
        promptButton(view.switchPrompt(), "switchSaveButton")->click();
        QCOMPARE(calls_, QStringList{QStringLiteral("apply A")});
        QCOMPARE(view.controller().selectedPrinter()->id(), QStringLiteral("B"));
        QCOMPARE(selectedRow(view), 1);
        QCOMPARE(view.detailShown(), QStringLiteral("jobs"));
        // Waits until the old box is gone. Otherwise the wait before the discard below could be
        // met by this box, and the click would go to the wrong one.
        QTRY_VERIFY(!view.switchPrompt());

        // Choosing from the list closes the jobs view.
        click(view, 2);
        // No prompt this time: nothing ever marked "B", so the switch from Beta goes straight
        // through.
        QCOMPARE(view.controller().selectedPrinter()->id(), QStringLiteral("draftC"));
        QCOMPARE(view.detailShown(), QStringLiteral("printer"));
        QCOMPARE(qobject_cast<QLabel*>(view.detailPage())->text(), QStringLiteral("Page of Gamma"));

        // Discard on a printer printers.json never held deletes it; the
        // chosen one is selected.
        unapplied_.insert(QStringLiteral("draftC"));
        // Row 0 lies above the draft in row 2, so Alpha keeps its row when the discard takes the
        // draft out and three rows become two.
        click(view, 0);
        QTRY_VERIFY(view.switchPrompt() && view.switchPrompt()->isVisible());
        promptButton(view.switchPrompt(), "switchDiscardButton")->click();
        // The list now reads "apply A", "revert draftC"; the last entry shows that the discard
        // reverted and did not apply.
        QCOMPARE(calls_.last(), QStringLiteral("revert draftC"));
        QCOMPARE(view.printers().rowCount(), 2);
        QCOMPARE(view.controller().selectedPrinter()->id(), QStringLiteral("A"));
        QCOMPARE(selectedRow(view), 0);
        QCOMPARE(qobject_cast<QLabel*>(view.detailPage())->text(), QStringLiteral("Page of Alpha"));
    }

    void aBlankDraftNeverPromptsWithTheRealCheck() {
        // The printer's own check reads printers.json: a never-applied
        // blank printer without a device has nothing to apply.
        ContentView::Environment env = environment();
        env.controller.hasUnappliedChanges = {};
        QVERIFY(context().insert(printer("B", QStringLiteral("Beta"), QStringLiteral("127.0.0.1:9101"))));
        ContentView view(context(), std::move(env));
        view.show();
        PrinterSettings* draft = view.controller().startBlankPrinter();
        QCOMPARE(view.controller().selectedPrinter(), draft);
        // Beta was inserted first and is row 0; the blank draft follows as row 1, so this click
        // leaves the draft.
        click(view, 0);
        QVERIFY(!view.controller().showSwitchPrompt());
        QCOMPARE(view.controller().selectedPrinter()->id(), QStringLiteral("B"));
        QCOMPARE(view.printers().rowCount(), 2); // the draft stays in the list
    }

    // Checks which source wins. A missing device or an unsaved printer is named first, whatever
    // the server says; then comes the server's entry, then the app's own check while the server
    // runs. With no server, or before the first poll, a saved printer with a device is "Unknown".
    void rowsShowTheServersStatusOrTheAppsOwn() {
        // The row numbers below follow these inserts: none 0, net 1, usb 2, bad 3, draft 4.
        QVERIFY(context().insert(printer("none", QStringLiteral("No device"))));
        QVERIFY(context().insert(printer("net", QStringLiteral("Network"), QStringLiteral("10.0.0.9:9100"))));
        QVERIFY(context().insert(printer("usb", QStringLiteral("USB"), QStringLiteral("usb://X?serial=S9&location=1"),
                                         PrinterSettings::ConnectionType::USB)));
        QVERIFY(context().insert(printer("bad", QStringLiteral("Failing"), QStringLiteral("10.0.0.8:9100"))));
        PrinterSettings* draft = printer("draft", QStringLiteral("Draft"), QStringLiteral("10.0.0.7:9100"));
        // Undoes what the helper set, which is what turns row 4 into "Not saved" although it has a
        // device.
        draft->setSaved(false);
        QVERIFY(context().insert(draft));
        ContentView view(context(), environment());
        PrinterListModel& rows = view.printers();
        auto text = [&](int row) { return rows.data(rows.index(row), PrinterListModel::StatusTextRole).toString(); };
        // Not yet decided: nothing is known.
        QCOMPARE(text(0), QStringLiteral("No device selected"));
        QCOMPARE(text(1), QStringLiteral("Unknown"));
        QCOMPARE(text(2), QStringLiteral("Unknown"));
        QCOMPARE(text(4), QStringLiteral("Not saved"));
        QCOMPARE(rows.data(rows.index(0), PrinterListModel::StatusColourRole).toInt(), int(ViewColour::secondary));
        QCOMPARE(rows.data(rows.index(1), PrinterListModel::StatusColourRole).toInt(), int(ViewColour::secondary));

        // Running: the server's states where it has an entry.
        health_->setRunning({printerStatus("none", PState::ready), printerStatus("net", PState::offline),
                             printerStatus("bad", PState::error)});
        QVERIFY(health_->poll());
        // The server reports this printer as ready, yet without a device the row keeps its own
        // text.
        QCOMPARE(text(0), QStringLiteral("No device selected"));
        QCOMPARE(text(1), QStringLiteral("Offline"));
        QCOMPARE(text(2), QStringLiteral("Offline")); // no entry: still the app's own
        QCOMPARE(text(3), QStringLiteral("Last job failed"));
        QCOMPARE(text(4), QStringLiteral("Not saved")); // the server has never seen it
        QCOMPARE(rows.data(rows.index(3), PrinterListModel::StatusColourRole).toInt(), int(ViewColour::orange));
        QCOMPARE(rows.data(rows.index(1), Qt::AccessibleTextRole).toString(), QStringLiteral("Network, Offline"));

        // A name edit reaches only its row.
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        // The angle brackets must come back from the model as typed, neither escaped nor stripped;
        // the display text is compared letter for letter.
        rows.printer(1)->setName(QStringLiteral("<b>Dock</b>"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(rows.data(rows.index(1), Qt::DisplayRole).toString(), QStringLiteral("<b>Dock</b>"));
        // A poll that changes nothing redraws nothing.
        changed.clear();
        // The fixture's answer is the same as in the last poll, so the model has to compare before
        // it signals.
        QVERIFY(health_->poll());
        QCOMPARE(changed.count(), 0);

        // Stopped: the server's last word is no state any more.
        health_->setStopped();
        QVERIFY(health_->poll());
        QCOMPARE(text(1), QStringLiteral("Unknown"));
        QCOMPARE(text(3), QStringLiteral("Unknown"));
    }

    // A sidebar narrower than a long name, as on a small screen at 200 %:
    // the rows take the sidebar's width and shorten their texts; nothing
    // scrolls sideways.
    void aNarrowSidebarShortensTheNamesInsteadOfScrolling() {
        QVERIFY(context().insert(printer("long", QStringLiteral("Versand Etiketten Lager Nord 4 x 6"))));
        QVERIFY(context().insert(printer("short", QStringLiteral("Dock"))));
        ContentView view(context(), environment());
        view.resize(900, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* split = view.findChild<QSplitter*>();
        QVERIFY(split);
        // From a comfortable width down to very narrow ones; the rest of the 900 goes to the
        // detail side.
        for (int width : {300, 120, 90}) {
            split->setSizes({width, 900 - width});
            QListView* list = view.printerList();
            // Compared with the size the splitter really gave and not with the one asked for,
            // since a splitter may refuse to go below a widget's minimum.
            QTRY_COMPARE(list->width(), split->sizes().first());
            // Lets the list lay out its rows for the new width before their rectangles are read.
            QCoreApplication::processEvents();
            for (int row = 0; row < 2; ++row)
                QCOMPARE(list->visualRect(view.printers().index(row)).width(), list->viewport()->width());
            QVERIFY2(!list->horizontalScrollBar()->isVisible(), qPrintable(QString::number(width)));
        }
    }

    // A poll costs what it changed: among a thousand printers, of which the
    // server reports ten, the one whose status changed is the one row that
    // changes, and the app's own check of a device (which the rows the
    // server does not report show) is asked only for a row whose entry went;
    // a poll that finds the same changes and asks nothing; a server that
    // stops changes every row, at once.
    void aPollChangesOnlyTheRowsWhoseStatusChanged() {
        constexpr int count = 1000;
        std::vector<brevanto::server::PrinterStatus> statuses;
        // Printer i has the id "Pi" and is row i. The first ten, P0 to P9, also get a status, so
        // at the start the index in statuses equals the row.
        for (int i = 0; i < count; ++i) {
            const std::string id = "P" + std::to_string(i);
            QVERIFY(context().insert(printer(id.c_str(), QStringLiteral("Printer %1").arg(i), QStringLiteral("10.0.0.9:9100"))));
            if (i < 10) statuses.push_back(printerStatus(id, PState::ready));
        }
        int asked = 0;
        // The model is built on its own, without a window. Its check counts the calls and answers
        // false, which a running server's unreported rows show as "Offline".
        PrinterListModel rows(context(), *health_->health, [&](const PrinterSettings&) {
            ++asked;
            return false;
        });
        auto text = [&](int row) { return rows.data(rows.index(row), PrinterListModel::StatusTextRole).toString(); };
        health_->setRunning(statuses);
        QVERIFY(health_->poll());
        QCOMPARE(text(0), QStringLiteral("Ready"));
        QCOMPARE(text(count - 1), QStringLiteral("Offline"));
        // Attached after the first poll, so the rows' first change from unknown is not counted.
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);

        // One step of the series: a change to the server's list, and what the next poll may signal
        // and ask because of it.
        struct Case {
            const char* what;
            std::function<void()> change;
            int row; // the one row that changes; -1: none
            const char* shows;
            int asked;
        };
        // The cases run in order on the same list, each adding to the last. The indexes 7 and 3
        // still equal the rows because the erase comes after them; once P4 is erased, index 4
        // holds P5. P4 then has no entry, so the app's check is asked once and its false gives
        // "Offline".
        const Case cases[] = {
            {"one printer offline", [&] { statuses[7].state = PState::offline; }, 7, "Offline", 0},
            {"its message alone", [&] { statuses[7].message = "No answer"; }, -1, "", 0},
            {"one failed", [&] { statuses[3].state = PState::error; }, 3, "Last job failed", 0},
            {"an entry gone", [&] { statuses.erase(statuses.begin() + 4); }, 4, "Offline", 1},
            {"an entry for no printer", [&] { statuses.push_back(printerStatus("elsewhere", PState::error)); }, -1, "",
             0},
            {"the same again", [] {}, -1, "", 0},
        };
        for (const Case& c : cases) {
            changed.clear();
            asked = 0;
            c.change();
            health_->setRunning(statuses);
            QVERIFY2(health_->poll(), c.what);
            QVERIFY2(changed.count() == (c.row < 0 ? 0 : 1), c.what);
            if (c.row >= 0) {
                // The first and last index of the signal are the same row, so the range covers
                // that row alone and no neighbour.
                QCOMPARE(changed.at(0).at(0).toModelIndex().row(), c.row);
                QCOMPARE(changed.at(0).at(1).toModelIndex().row(), c.row);
                // The signal names just the status roles, so a status change does not claim that
                // the name changed as well.
                QCOMPARE(changed.at(0).at(2).value<QList<int>>(), PrinterListModel::statusRoles());
                QCOMPARE(text(c.row), QString::fromLatin1(c.shows));
            }
            // Counted after text() has read the row, so for the erased entry the poll and the read
            // together may ask once, not once each.
            QVERIFY2(asked == c.asked, c.what);
        }
        QCOMPARE(text(0), QStringLiteral("Ready"));

        changed.clear();
        health_->setStopped();
        QVERIFY(health_->poll());
        // One signal spans rows 0 to 999; a signal for each row would make the view work a
        // thousand times.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), count - 1);
        QCOMPARE(text(7), QStringLiteral("Unknown"));
        QCOMPARE(text(count - 1), QStringLiteral("Unknown"));
    }

    void jobsBadgeCountsWaitingAndFailedJobs() {
        QVERIFY(context().insert(printer("A", QStringLiteral("Alpha"))));
        ContentView view(context(), environment());
        // A child of a hidden window is never visible, so without this the checks that the badge
        // is hidden would prove nothing.
        view.show();
        QVERIFY(!view.jobsBadge()->isVisible());
        QCOMPARE(view.jobsButton()->accessibleName(), QStringLiteral("Jobs"));
        QCOMPARE(view.jobsButton()->toolTip(), QStringLiteral("Jobs"));
        // None of these four states counts, so the badge stays hidden and does not show a 0.
        health_->setRecords({jobRecord("h", State::held), jobRecord("p", State::printing),
                             jobRecord("c", State::completed), jobRecord("x", State::cancelled)});
        QVERIFY(health_->poll());
        QVERIFY(!view.jobsBadge()->isVisible());
        // Two waiting and one failed make 3; the held one is left out.
        health_->setRecords({jobRecord("w", State::waiting), jobRecord("f", State::failed),
                             jobRecord("h", State::held), jobRecord("w2", State::waiting)});
        QVERIFY(health_->poll());
        QVERIFY(view.jobsBadge()->isVisible());
        QCOMPARE(view.jobsBadge()->text(), QStringLiteral("3"));
    }

    void routerRequestsAndTheirFirstValue() {
        // A request before the window exists is not acted on.
        UtilityRouter::shared().requestJobs();
        UtilityRouter::shared().requestSetup();
        QVERIFY(context().insert(printer("A", QStringLiteral("Alpha"))));
        int sheets = 0;
        // Becomes null by itself when the window deletes the dialog, so the checks below never
        // touch a dead one.
        QPointer<QDialog> sheet;
        std::function<void(PrinterSettings*)> onCreate;
        ContentView::Environment env = environment();
        // The factory keeps the creation callback so the test can play the assistant's part. It
        // captures locals declared before the window, which therefore outlive it.
        env.makeSetupAssistant = [&](QWidget* parent, std::function<void(PrinterSettings*)> create,
                                     std::function<void()>) {
            ++sheets;
            onCreate = std::move(create);
            sheet = new QDialog(parent);
            sheet->setObjectName(QStringLiteral("setupAssistant"));
            return sheet.data();
        };
        ContentView view(context(), std::move(env));
        view.show();
        QVERIFY(!view.controller().showJobs());
        QVERIFY(!view.controller().showSetup());
        QCOMPARE(sheets, 0);

        UtilityRouter::shared().requestJobs();
        QVERIFY(view.controller().showJobs());
        QCOMPARE(view.detailShown(), QStringLiteral("jobs"));
        UtilityRouter::shared().requestJobs(); // twice in a row: the same end
        QCOMPARE(view.detailShown(), QStringLiteral("jobs"));

        UtilityRouter::shared().requestSetup();
        QCOMPARE(sheets, 1);
        QVERIFY(view.controller().showSetup());
        QTRY_VERIFY(sheet && sheet->isVisible());
        UtilityRouter::shared().requestSetup(); // already open: one sheet
        QCOMPARE(sheets, 1);
        // The assistant closes itself, then hands over its printer, which
        // closes the jobs view.
        sheet->reject();
        // Closing has to clear the flag; while it is set, a further request is ignored, as the
        // second one above was.
        QVERIFY(!view.controller().showSetup());
        // The callback is called after the dialog was rejected, so the handover must not depend on
        // the dialog still being open.
        onCreate(printer("new", QStringLiteral("From the assistant")));
        QCOMPARE(view.controller().selectedPrinter()->id(), QStringLiteral("new"));
        QVERIFY(!view.controller().showJobs());

        // "Add a Printer" opens it again; a blank printer keeps the jobs view.
        view.findChild<QToolButton*>(QStringLiteral("addPrinterButton"))->click();
        QCOMPARE(sheets, 2);
        sheet->reject();
        view.jobsButton()->click();
        // Unlike the assistant's printer above, a blank one changes the selection behind the jobs
        // view and leaves it showing.
        view.controller().startBlankPrinter();
        QVERIFY(view.controller().showJobs());
    }

    void withoutAnAssistantTheRequestIsDropped() {
        QVERIFY(context().insert(printer("A", QStringLiteral("Alpha"))));
        ContentView view(context(), environment());
        view.show();
        view.findChild<QToolButton*>(QStringLiteral("addPrinterButton"))->click();
        // The environment has no factory for the assistant. The flag must not stay set with no
        // sheet behind it, or later requests would count as already open.
        QVERIFY(!view.controller().showSetup());
        QVERIFY(!view.setupSheet());
    }

    void settingsButtonOpensSettings() {
        QVERIFY(context().insert(printer("A", QStringLiteral("Alpha"))));
        ContentView view(context(), environment());
        view.show();
        auto* settings = view.findChild<QToolButton*>(QStringLiteral("settingsButton"));
        QCOMPARE(settings->accessibleName(), QStringLiteral("Settings"));
        settings->click();
        QCOMPARE(settingsOpened_, 1);
    }

    void bannerFollowsTheServer() {
        // A fixture of its own with a delay of 300 ms, so the wait for the restart to end stays
        // short. It is declared before the host, so the banner, a child of the host, goes before
        // the health object it refers to.
        HealthFixture shortRestart(300ms);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto& banner = *new ServerBanner(*shortRestart.health);
        layout->addWidget(&banner);
        host.show();
        QVERIFY(!banner.isVisible()); // not yet decided
        QVERIFY(shortRestart.poll()); // nothing answers
        // The value is optional: empty means not yet decided and keeps the banner hidden, while
        // false means the server is known to be down and shows it.
        QCOMPARE(shortRestart.health->running(), std::optional<bool>(false));
        QVERIFY(banner.isVisible());
        QVERIFY(banner.restartButton()->isVisible());
        QVERIFY(banner.repairButton()->isVisible());
        QVERIFY(!banner.progress()->isVisible());
        banner.restartButton()->click();
        QVERIFY(shortRestart.health->restarting());
        QVERIFY(banner.progress()->isVisible());
        QVERIFY(!banner.restartButton()->isVisible());
        // The delay ends and the server is still down: the buttons return.
        QTRY_VERIFY(!shortRestart.health->restarting());
        // With the server still down, the end of the delay alone must bring the buttons back,
        // without another poll from the test.
        QVERIFY(banner.restartButton()->isVisible());
        banner.repairButton()->click();
        QVERIFY(banner.progress()->isVisible());
        // Found running: the banner goes.
        shortRestart.setRunning({});
        QVERIFY(shortRestart.poll());
        // The poll follows the click on repair without waiting for that to end, so a server found
        // running hides the banner even in the middle of an action.
        QVERIFY(!banner.isVisible());
    }

    void screenshotsOfTheMainWindow() {
        QVERIFY(context().insert(printer("desk", QStringLiteral("Desk Labels"), QStringLiteral("10.0.0.5:9100"))));
        QVERIFY(context().insert(printer("ship", QStringLiteral("Shipping <ZPL>"), QStringLiteral("10.0.0.6:9100"))));
        QVERIFY(context().insert(printer("draft", QStringLiteral("Untitled Printer"))));
        health_->setRecords({jobRecord("w", State::waiting), jobRecord("f", State::failed, 3)});
        // Without the test's page factory, so the pictures do not show the plain test label in the
        // detail area.
        ContentView view(context(), environment(false));
        view.resize(980, 620);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The fixture was never set to running, so this poll finds no server.
        QVERIFY(health_->poll()); // down: the banner
        QVERIFY(view.banner()->isVisible());
        click(view, 0);
        QVERIFY(brevanto::utility::test::screenshot(&view, QStringLiteral("main-window-banner")));
        health_->setRunning({printerStatus("desk", PState::ready), printerStatus("ship", PState::error)});
        QVERIFY(health_->poll());
        QVERIFY(!view.banner()->isVisible());
        QVERIFY(brevanto::utility::test::screenshot(&view, QStringLiteral("main-window")));
        view.jobsButton()->click();
        QVERIFY(brevanto::utility::test::screenshot(&view, QStringLiteral("main-window-jobs")));
        // Set on this window alone and not on the application, so nothing has to be put back
        // afterwards.
        view.setPalette(AppAppearance::darkPalette());
        QVERIFY(brevanto::utility::test::screenshot(&view, QStringLiteral("main-window-jobs-dark")));
    }
};

// Makes the main() with an application object and runs the slots. The class is declared in this
// source and not in a header, so its moc output has to be included after it.
QTEST_MAIN(MainWindowTest)
#include "tst_MainWindow.moc"
