// The jobs page on fixtures: empty, only unfinished, mixed, 200 records and
// an undecodable history; the counts, "Clear Finished" on the real files
// (reprint copies older and younger than 60 s, referenced or not), every
// card's state and buttons and the marker files they write, ids that cannot
// name a marker, and the list updated row by row. Under Xvfb it keeps a
// screenshot of the page with a mixed list.
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/mainwindow/JobCardDelegate.h"
#include "BrevantoPrintUtility/mainwindow/JobListAccessibility.h"
#include "BrevantoPrintUtility/mainwindow/JobListModel.h"
#include "BrevantoPrintUtility/mainwindow/JobPresentation.h"
#include "BrevantoPrintUtility/mainwindow/JobsView.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ElidedLabel.h"
#include "BrevantoPrintUtility/mainwindow/tests/MainWindowTestSupport.h"
#include "BrevantoPrintUtility/mainwindow/tests/ViewTestSupport.h"
#include "platform/files/Files.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::utility::test;
using State = server::JobRecord::State;
using Command = server::JobHistoryStore::Command;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> ids(const std::vector<server::JobRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.id);
    return out;
}

std::vector<server::JobRecord> mixed() {
    auto waiting = jobRecord("waiting", State::waiting, 1);
    waiting.reason = "offline";
    auto failedKept = jobRecord("failed-kept", State::failed, 2);
    failedKept.reason = "transmit";
    failedKept.message = "Connection refused";
    failedKept.payloadFile = "failed-kept.pdf";
    auto failedGone = jobRecord("failed-gone", State::failed, 3);
    failedGone.reason = "convert";
    failedGone.message = "The PDF could not be read.";
    auto doneIssues = jobRecord("done-issues", State::completed, 4);
    doneIssues.message = "Printed";
    doneIssues.actionIssues = std::vector<std::string>{"email|Office|The mail server refused the login.", "save",
                                                       "script|Tidy|exit 1|see the log"};
    doneIssues.reprintFile = "done-issues.bin";
    auto done = jobRecord("done", State::completed, 5);
    done.message = "Printed";
    auto held = jobRecord("held", State::held, 6);
    auto printing = jobRecord("printing", State::printing, 7);
    printing.name = "A very long job name that the card shortens in the middle of itself.pdf";
    auto cancelled = jobRecord("cancelled", State::cancelled, 8);
    cancelled.reason = "unknown-code";
    return {waiting, failedKept, failedGone, doneIssues, done, held, printing, cancelled};
}

} // namespace

class JobsViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppTestHome> home_;
    std::unique_ptr<HealthFixture> health_;
    std::vector<std::pair<Command, std::string>> posted_;

    JobsView::Environment recording() {
        JobsView::Environment env;
        env.postCommand = [this](Command c, const std::string& id) {
            posted_.emplace_back(c, id);
            return true;
        };
        return env;
    }

    static JobCardButtons* buttonsOf(JobsView& view, const std::string& id) {
        const int row = view.model().rowOf(id);
        if (row < 0) return nullptr;
        return qobject_cast<JobCardButtons*>(view.list()->indexWidget(view.model().index(row)));
    }
    // The titles of the card's buttons, once they stand on the card where
    // they can be seen and pressed.
    static QStringList visibleButtons(JobsView& view, const std::string& id) {
        QStringList out;
        JobCardButtons* b = buttonsOf(view, id);
        if (!b || !b->isVisible() || b->size() != b->sizeHint() ||
            !view.list()->visualRect(view.model().index(view.model().rowOf(id))).contains(b->geometry()))
            return out;
        for (JobButton which : b->buttons()) out << b->button(which)->text();
        return out;
    }

private Q_SLOTS:
    // One home for the whole run: the shared history store keeps the
    // configuration folder it first saw.
    void initTestCase() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        home_ = std::make_unique<AppTestHome>();
    }
    void cleanupTestCase() { home_.reset(); }
    void init() {
        health_ = std::make_unique<HealthFixture>();
        posted_.clear();
    }
    void cleanup() { health_.reset(); }

    void emptyHistory() {
        JobsView view(*health_->health, recording());
        view.show();
        QVERIFY(view.showsEmptyCard());
        QVERIFY(!view.clearButton()->isEnabled());
        QCOMPARE(view.clearButton()->accessibleName(), QStringLiteral("Clear Finished"));
        QVERIFY(view.findChild<QWidget*>(QStringLiteral("noJobsCard"))->minimumHeight() >= 220);
    }

    void onlyUnfinishedJobs() {
        health_->setRecords({jobRecord("p", State::printing), jobRecord("w", State::waiting),
                             jobRecord("h", State::held)});
        JobsView view(*health_->health, recording());
        view.show(); // the page polls as it comes on screen
        QTRY_COMPARE(view.model().rowCount(), 3);
        QVERIFY(!view.showsEmptyCard());
        QVERIFY(!view.clearButton()->isEnabled());
        QCOMPARE(view.tileCount(QStringLiteral("printingTile")), QStringLiteral("1"));
        QCOMPARE(view.tileCount(QStringLiteral("waitingTile")), QStringLiteral("2")); // held counts as waiting
        QCOMPARE(view.tileCount(QStringLiteral("failedTile")), QStringLiteral("0"));
    }

    void everyCardStateAndItsButtons() {
        health_->setRecords(mixed());
        JobsView view(*health_->health, recording());
        view.resize(820, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.model().rowCount(), 8);
        QVERIFY(view.clearButton()->isEnabled());
        QCOMPARE(view.tileCount(QStringLiteral("printingTile")), QStringLiteral("1"));
        QCOMPARE(view.tileCount(QStringLiteral("waitingTile")), QStringLiteral("2"));
        QCOMPARE(view.tileCount(QStringLiteral("failedTile")), QStringLiteral("2"));
        // The history's order, whatever the states.
        QCOMPARE(ids(view.model().records()), ids(mixed()));

        QCOMPARE(visibleButtons(view, "waiting"), (QStringList{"Try Now", "Cancel"}));
        QCOMPARE(visibleButtons(view, "failed-kept"), (QStringList{"Retry", "Cancel"}));
        QCOMPARE(visibleButtons(view, "done-issues"), (QStringList{"Reprint"}));
        for (const char* none : {"failed-gone", "done", "held", "printing", "cancelled"})
            QVERIFY2(!buttonsOf(view, none), none);

        // The buttons post their commands for their job, and nothing else.
        buttonsOf(view, "waiting")->button(JobButton::tryNow)->click();
        buttonsOf(view, "failed-kept")->button(JobButton::cancel)->click();
        buttonsOf(view, "done-issues")->button(JobButton::reprint)->click();
        QCOMPARE(posted_, (std::vector<std::pair<Command, std::string>>{
                              {Command::retry, "waiting"}, {Command::cancel, "failed-kept"},
                              {Command::reprint, "done-issues"}}));
        QCOMPARE(view.model().rowCount(), 8);

        // A screen reader finds each card as a list item named by its text,
        // holding the buttons it shows, and presses them.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.list());
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Jobs"));
        QCOMPARE(list->childCount(), 8);
        const auto card = [&](const std::string& id) { return list->child(view.model().rowOf(id)); };
        QCOMPARE(card("done-issues")->role(), QAccessible::ListItem);
        QCOMPARE(card("done-issues")->text(QAccessible::Name),
                 view.model().data(view.model().index(view.model().rowOf("done-issues")), Qt::AccessibleTextRole)
                     .toString());
        QCOMPARE(card("done-issues")->parent(), list);
        QCOMPARE(list->indexOfChild(card("failed-kept")), view.model().rowOf("failed-kept"));
        QCOMPARE(card("done")->childCount(), 0);
        QAccessibleInterface* failedCard = card("failed-kept");
        QCOMPARE(failedCard->childCount(), 2);
        QCOMPARE(failedCard->child(0)->text(QAccessible::Name), QStringLiteral("Retry"));
        QCOMPARE(failedCard->child(1)->text(QAccessible::Name), QStringLiteral("Cancel"));
        QCOMPARE(failedCard->indexOfChild(failedCard->child(1)), 1);
        QAccessibleInterface* reprint = card("done-issues")->child(0);
        QCOMPARE(reprint->role(), QAccessible::Button);
        QCOMPARE(reprint->text(QAccessible::Name), QStringLiteral("Reprint"));
        const QRect cardRect = card("done-issues")->rect();
        QVERIFY(cardRect.contains(reprint->rect()));
        QCOMPARE(list->childAt(cardRect.center().x(), cardRect.center().y())->text(QAccessible::Name),
                 card("done-issues")->text(QAccessible::Name));
        QCOMPARE(card("done-issues")->childAt(reprint->rect().center().x(), reprint->rect().center().y()), reprint);
        posted_.clear();
        reprint->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(posted_, (std::vector<std::pair<Command, std::string>>{{Command::reprint, "done-issues"}}));

        // What a card says to a screen reader, in one piece.
        const QString failed = view.model().data(view.model().index(1), Qt::AccessibleTextRole).toString();
        QVERIFY(failed.startsWith(QStringLiteral("failed-kept.pdf, Desk Labels · ")));
        QVERIFY(failed.contains(QStringLiteral("Failed, Couldn't send to the printer, Connection refused")));
        const QString issues = view.model().data(view.model().index(3), Qt::AccessibleTextRole).toString();
        QVERIFY(!issues.contains(QStringLiteral("Printed"))); // a completed job's message is not shown
        QVERIFY(issues.contains(QStringLiteral("Email “Office” wasn’t sent, The mail server refused the login.")));
        QVERIFY(issues.contains(QStringLiteral("Saving “” failed, Script “Tidy” failed, exit 1|see the log")));
        const QString cancelled = view.model().data(view.model().index(7), Qt::AccessibleTextRole).toString();
        QVERIFY(cancelled.endsWith(QStringLiteral("Cancelled"))); // an unknown reason shows no line
        QVERIFY(brevanto::utility::test::screenshot(&view, QStringLiteral("jobs-view")));

        // The job moves on: its card follows, in place.
        QSignalSpy reset(&view.model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&view.model(), &QAbstractItemModel::rowsInserted);
        auto next = mixed();
        next[0].state = State::cancelled;
        health_->setRecords(next);
        QVERIFY(health_->poll());
        QVERIFY(!buttonsOf(view, "waiting"));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(view.tileCount(QStringLiteral("waitingTile")), QStringLiteral("1"));
        QCOMPARE(list->child(0)->childCount(), 0); // the cancelled job's card has no button left

        // A new job comes first: the list's items follow the rows.
        next.insert(next.begin(), jobRecord("newest", State::completed, 9));
        health_->setRecords(next);
        QVERIFY(health_->poll());
        QCOMPARE(list->childCount(), 9);
        QVERIFY(list->child(0)->text(QAccessible::Name).startsWith(QStringLiteral("newest")));
        QVERIFY(list->child(1)->text(QAccessible::Name).startsWith(QStringLiteral("waiting")));
        QVERIFY(!list->child(9));
    }

    // A screen reader that is on when the jobs view is built asks for the
    // list's interface as the list gets its name, before it has its model:
    // its items must follow the model's rows all the same, so that a screen
    // reader's cached item for a row is dropped when another job comes first.
    void listItemsFollowAModelSetAfterTheInterface() {
        QListView list;
        exposeCardButtons(&list);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&list);
        QVERIFY(accessible);
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("older")));
        list.setModel(&model);
        QCOMPARE(accessible->childCount(), 1);
        const QAccessible::Id first = QAccessible::uniqueId(accessible->child(0));
        model.insertRow(0, new QStandardItem(QStringLiteral("newer")));
        QCOMPARE(accessible->childCount(), 2);
        QVERIFY(QAccessible::uniqueId(accessible->child(0)) != first);
    }

    void idsThatCannotNameAMarkerAreRefused() {
        const fs::path commands = home_->configurationDirectory() / "commands";
        for (const char* bad : {"", ".", "..", "a/b", "../x"}) JobsView::postToSharedStore(Command::retry, bad);
        JobsView::postToSharedStore(Command::cancel, std::string("nul\0id", 6));
        QVERIFY(!fs::exists(commands) || fs::is_empty(commands));
        JobsView::postToSharedStore(Command::reprint, "0F8E-77");
        QVERIFY(fs::exists(commands / "reprint-0F8E-77"));
        QCOMPARE(fs::file_size(commands / "reprint-0F8E-77"), std::uintmax_t(0));
    }

    void aRequestThatCannotBeWrittenIsToldToTheUser() {
        // The commands folder is a regular file: Try Now and Cancel cannot
        // leave their marker, and the page says so instead of nothing.
        const fs::path commands = home_->configurationDirectory() / "commands";
        fs::remove_all(commands);
        QVERIFY(files::atomicWrite(commands, "not a folder"));
        health_->setRecords(mixed());
        JobsView view(*health_->health, JobsView::Environment{&JobsView::postToSharedStore, {}});
        view.resize(820, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(buttonsOf(view, "waiting"));
        QVERIFY(view.commandNotice()->isHidden());
        buttonsOf(view, "waiting")->button(JobButton::tryNow)->click();
        QVERIFY(view.commandNotice()->isVisible());
        QCOMPARE(view.commandNotice()->text(),
                 QStringLiteral("Couldn’t write the request for the server, so it was not sent."));
        QCOMPARE(view.commandNotice()->accessibleName(), view.commandNotice()->text());
        // Once the folder can take markers again, the next request goes and
        // the line goes with it.
        fs::remove(commands);
        buttonsOf(view, "failed-kept")->button(JobButton::cancel)->click();
        QVERIFY(view.commandNotice()->isHidden());
        QVERIFY(fs::exists(commands / "cancel-failed-kept"));
        fs::remove_all(commands);
    }

    void clearFinishedOnTheFiles() {
        // The real store over the test's configuration folder, as the app has it.
        server::JobHistoryStore& store = server::JobHistoryStore::shared();
        QCOMPARE(store.directory(), home_->configurationDirectory());
        const auto now = std::chrono::system_clock::now();
        auto kept = jobRecord("kept", State::waiting);
        kept.submitted = now;
        kept.reprintFile = "kept.bin";
        auto done = jobRecord("done", State::completed);
        done.submitted = now - std::chrono::minutes(1);
        done.reprintFile = "done.bin";
        store.upsert(kept);
        store.upsert(done);
        auto failed = jobRecord("failed", State::failed);
        failed.submitted = now - std::chrono::minutes(2);
        store.upsert(failed);
        QVERIFY(files::createDirectories(store.reprintFolder()));
        for (const char* name : {"kept.bin", "done.bin", "old-stray.bin", "young.bin"})
            QVERIFY(files::atomicWrite(store.reprintFolder() / name, "x"));
        const auto old = std::chrono::file_clock::from_sys(now - std::chrono::seconds(90));
        for (const char* name : {"kept.bin", "done.bin", "old-stray.bin"})
            fs::last_write_time(store.reprintFolder() / name, old);

        ServerHealth::Environment env;
        env.readStatus = [] { return std::optional<server::ServerStatus>(); };
        env.probe = [] { return false; };
        env.pollInterval = std::chrono::hours(1);
        ServerHealth health(std::move(env)); // reads history.json through the shared store
        JobsView view(health);
        view.show();
        QTRY_COMPARE(view.model().rowCount(), 3);
        QVERIFY(view.clearButton()->isEnabled());
        view.clearButton()->click();
        QTRY_COMPARE(view.model().rowCount(), 1);
        QCOMPARE(view.model().record(0).id, std::string("kept"));
        QCOMPARE(ids(store.records()), std::vector<std::string>{"kept"});
        QVERIFY(!view.clearButton()->isEnabled());
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(store.reprintFolder())) left.insert(e.path().filename().string());
        QCOMPARE(left, (std::set<std::string>{"kept.bin", "young.bin"}));

        // A history that does not decode shows as empty and is never replaced.
        const std::string bad = "[{\"id\": \"half";
        QVERIFY(files::atomicWrite(store.historyPath(), bad));
        health.poll();
        QTRY_VERIFY(view.showsEmptyCard());
        view.clearButton()->setEnabled(true); // even if pressed
        view.clearButton()->click();
        QCOMPARE(files::readFile(store.historyPath()).value_or(""), bad);
        QVERIFY(!fs::exists(store.unreadableHistoryPath()));
    }

    void twoHundredRecordsAndRowUpdates() {
        std::vector<server::JobRecord> many;
        for (int i = 0; i < 200; ++i)
            many.push_back(jobRecord("job" + std::to_string(i), i % 3 ? State::completed : State::waiting, i));
        JobListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRecords(many);
        QCOMPARE(model.rowCount(), 200);

        // A new job at the top, one gone, one changed, one moved: row
        // operations only, never a reset.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        auto next = many;
        next.insert(next.begin(), jobRecord("fresh", State::printing));
        next.pop_back();
        next[10].state = State::failed;
        std::rotate(next.begin() + 50, next.begin() + 60, next.begin() + 61);
        model.setRecords(next);
        QCOMPARE(ids(model.records()), ids(next));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(moved.count(), 1);
        // The same list again: nothing.
        changed.clear();
        model.setRecords(next);
        QCOMPARE(changed.count(), 0);

        health_->setRecords(next);
        JobsView view(*health_->health, recording());
        view.resize(800, 700);
        view.show();
        QTRY_COMPARE(view.model().rowCount(), 200);
        QCOMPARE(view.tileCount(QStringLiteral("waitingTile")), QStringLiteral("66")); // one became failed

        // The buttons are widgets only on the cards in view (and one row
        // beyond each end), and follow the list as it scrolls.
        QListView* list = view.list();
        const auto rowsWithButtons = [&] {
            std::vector<int> rows;
            for (int row = 0; row < view.model().rowCount(); ++row)
                if (list->indexWidget(view.model().index(row))) rows.push_back(row);
            return rows;
        };
        const auto inView = [&](int row) {
            return list->visualRect(view.model().index(row)).intersects(list->viewport()->rect());
        };
        const auto expectOnlyNearTheView = [&] {
            const auto rows = rowsWithButtons();
            QVERIFY(!rows.empty());
            QVERIFY(rows.size() < 20);
            for (int row : rows) {
                QVERIFY(!jobButtons(view.model().record(row)).empty());
                QVERIFY2(inView(row) || inView(row - 1) || inView(row + 1), qPrintable(QString::number(row)));
            }
            for (int row = 0; row < view.model().rowCount(); ++row)
                if (inView(row) && !jobButtons(view.model().record(row)).empty())
                    QVERIFY2(list->indexWidget(view.model().index(row)), qPrintable(QString::number(row)));
        };
        expectOnlyNearTheView();
        if (QTest::currentTestFailed()) return;
        QVERIFY(list->indexWidget(view.model().index(1))); // job0, waiting
        list->scrollToBottom();
        QTRY_VERIFY(!list->indexWidget(view.model().index(1)));
        expectOnlyNearTheView();
        if (QTest::currentTestFailed()) return;
        const int last = rowsWithButtons().back();
        QCOMPARE(view.model().record(last).state, State::waiting);
        QCOMPARE(visibleButtons(view, view.model().record(last).id), (QStringList{"Try Now", "Cancel"}));
        auto* buttons = qobject_cast<JobCardButtons*>(list->indexWidget(view.model().index(last)));
        posted_.clear();
        buttons->button(JobButton::tryNow)->click();
        QCOMPARE(posted_, (std::vector<std::pair<Command, std::string>>{{Command::retry, view.model().record(last).id}}));
        // Back at the top, the first cards have theirs again.
        list->scrollToTop();
        QTRY_VERIFY(list->indexWidget(view.model().index(1)));
        expectOnlyNearTheView();
        if (QTest::currentTestFailed()) return;
    }

    void cardLayoutLeavesRoomForItsParts() {
        JobListModel model;
        model.setRecords(mixed());
        JobCardDelegate delegate(model, {});
        const QRect cell(0, 0, 600, 0);
        const auto plain = delegate.geometry(4, cell);   // completed, no issues
        const auto issues = delegate.geometry(3, cell);  // three issues
        const auto buttons = delegate.geometry(1, cell); // retry and cancel
        QCOMPARE(plain.badge.size(), QSize(38, 38));
        QCOMPARE(plain.badge.topLeft(), QPoint(12, 12));
        QVERIFY(plain.buttons.isEmpty());
        QVERIFY(issues.height > plain.height);
        QVERIFY(!buttons.buttons.isEmpty());
        QVERIFY(buttons.buttons.top() > buttons.capsule.bottom());
        QVERIFY(buttons.buttons.right() <= 600 - 12);
        QVERIFY(buttons.text.right() < buttons.buttons.left());
    }

    // A card reads the server's message in the interface language; a window
    // built for another language (as a switch rebuilds it) reads it in that
    // one, and back again, whatever the cards of before have kept.
    void aCardsMessageFollowsTheInterfaceLanguage() {
        using localisation::AppLanguage;
        using localisation::Translator;
        auto failed = jobRecord("timed-out", State::failed, 1);
        failed.reason = "transmit";
        failed.message = "timed out";
        failed.actionIssues = std::vector<std::string>{"email|Office|curl: (67) Login denied"};
        JobListModel model;
        model.setRecords({failed});
        const auto cardIn = [&model](AppLanguage language) {
            Translator::configure(language, std::string("colour"));
            JobCardDelegate delegate(model, {});
            return delegate.lines(0, 700).join(QLatin1Char('\n'));
        };
        const struct {
            AppLanguage language;
            const char* message;
            const char* issue;
        } languages[] = {
            {AppLanguage::english, "The printer didn’t answer in time.", "The mail server refused the login: Login denied"},
            {AppLanguage::german, "Der Drucker hat nicht rechtzeitig geantwortet.",
             "Der Mailserver hat die Anmeldung abgelehnt: Login denied"},
        };
        for (int round = 0; round < 2; ++round)
            for (const auto& l : languages) {
                const QString card = cardIn(l.language);
                QVERIFY2(card.contains(QString::fromUtf8(l.message)), qPrintable(card));
                QVERIFY2(card.contains(QString::fromUtf8(l.issue)), qPrintable(card));
                QCOMPARE(model.index(0).data(Qt::AccessibleTextRole).toString().contains(QString::fromUtf8(l.message)),
                         true);
            }
        Translator::configure(AppLanguage::english, std::string("colour"));
    }

    // In every language the tiles keep their whole titles, in a wide window
    // and down to the least width of the page (less than a small screen at
    // 200 % leaves the jobs): side by side with their badges, without them,
    // then in rows; no tile reaches past the page's edge or over another;
    // "Clear Finished" stays whole beside the heading or goes under it.
    void theTilesKeepTheirWholeTitlesInANarrowWindow() {
        health_->setRecords(mixed());
        QVERIFY(health_->poll());
        for (const localisation::AppLanguage& language : localisation::AppLanguage::allCases()) {
            if (language == localisation::AppLanguage::system) continue;
            localisation::Translator::reset();
            localisation::Translator::configure(language, "colour");
            const QString code = QString::fromUtf8(language.rawValue().data(), qsizetype(language.rawValue().size()));
            JobsView view(*health_->health, recording());
            view.show();
            // Down to the least width the page takes (its header's, in German).
            for (int width : {820, 360, 300, view.minimumSizeHint().width()}) {
                width = std::max(width, view.minimumSizeHint().width());
                view.resize(width, 600);
                QTRY_COMPARE(view.width(), width);
                QCoreApplication::processEvents();
                std::vector<QRect> placed;
                for (const char* name : {"printingTile", "waitingTile", "failedTile"}) {
                    const QString at = QStringLiteral("%1, %2 in %3").arg(code, QLatin1String(name)).arg(width);
                    auto* tile = view.findChild<QWidget*>(QLatin1String(name));
                    QVERIFY2(tile && tile->isVisible(), qPrintable(at));
                    const QRect r(tile->mapTo(&view, QPoint(0, 0)), tile->size());
                    QVERIFY2(r.right() < width - 12, qPrintable(at + QStringLiteral(": ") + QDebug::toString(r)));
                    for (const QRect& other : placed) QVERIFY2(!r.intersects(other), qPrintable(at));
                    placed.push_back(r);
                    auto* title = tile->findChild<ElidedLabel*>(QLatin1String(name) + QStringLiteral("Title"));
                    QVERIFY2(title, qPrintable(at));
                    QCOMPARE(title->displayedText(), title->text());
                }
                // "Clear Finished" beside the heading or under it, whole, inside
                // the page and clear of the heading, whose title is whole too.
                const QString at = QStringLiteral("%1, header in %2").arg(code).arg(width);
                auto* header = view.findChild<QWidget*>(QStringLiteral("jobsHeader"));
                QVERIFY2(header, qPrintable(at));
                const QRect h(header->mapTo(&view, QPoint(0, 0)), header->size());
                const QRect b(view.clearButton()->mapTo(&view, QPoint(0, 0)), view.clearButton()->size());
                QVERIFY2(QRect(12, 12, width - 24, view.height() - 24).contains(b) && !b.intersects(h),
                         qPrintable(at + QStringLiteral(": ") + QDebug::toString(b) + QDebug::toString(h)));
                QVERIFY2(b.width() >= view.clearButton()->sizeHint().width(), qPrintable(at));
                auto* headerTitle = header->findChild<QLabel*>(QStringLiteral("panelHeaderTitle"));
                QVERIFY2(headerTitle->width() >= headerTitle->sizeHint().width(), qPrintable(at));
            }
        }
        localisation::Translator::reset();
    }

    // On a narrow card (a small screen, 200 %) the buttons beside the texts
    // would leave the name a few letters: they go under the texts, and every
    // part stays inside the card without overlapping another.
    void narrowCardsPutTheirButtonsUnderTheTexts() {
        JobListModel model;
        model.setRecords(mixed());
        JobCardDelegate delegate(model, {});
        struct Case {
            int width;
            bool below;
        };
        for (const Case& c : {Case{600, false}, Case{320, true}, Case{260, true}}) {
            const QString at = QString::number(c.width);
            const auto g = delegate.geometry(1, QRect(0, 0, c.width, 0)); // retry and cancel
            QVERIFY2(!g.buttons.isEmpty(), qPrintable(at));
            QCOMPARE(g.buttons.top() > g.text.bottom(), c.below);
            QVERIFY2(!g.buttons.intersects(g.text) && !g.buttons.intersects(g.capsule), qPrintable(at));
            for (const QRect& line : g.lines) QVERIFY2(!line.intersects(g.capsule), qPrintable(at));
            QVERIFY2(g.buttons.right() <= c.width - JobCardDelegate::inset, qPrintable(at));
            QVERIFY2(g.buttons.bottom() < g.height - JobCardDelegate::inset + 1, qPrintable(at));
            const int room = c.width - 2 * JobCardDelegate::inset - JobCardDelegate::badgeSize - g.capsule.width();
            QVERIFY2(g.text.width() >= room / 2, qPrintable(at + QStringLiteral(": text %1 of %2").arg(g.text.width()).arg(room)));
        }
    }

    // A card as narrow as a small screen at 200 % leaves it, and narrower,
    // in languages with long, short and wide titles: every state's card keeps
    // its parts inside it and apart, the name's start and end, the whole
    // time and reason, and its buttons in rows that fit the card.
    void everyCardAtItsLeastWidthInSeveralLanguages() {
        using localisation::AppLanguage;
        using localisation::Translator;
        auto printing = jobRecord("printing", State::printing);
        printing.name = "Lieferschein-Überseecontainer-2026-12-27.pdf";
        auto waiting = jobRecord("waiting", State::waiting, 2);
        waiting.reason = "offline";
        auto failed = jobRecord("failed", State::failed, 9);
        failed.reason = "offline";
        failed.payloadFile = "failed.pdf";
        failed.message = "The printer at 192.0.2.13 did not answer within 30 seconds, three times in a row.";
        auto done = jobRecord("done", State::completed, 30);
        done.reprintFile = "done.bin";
        done.actionIssues = std::vector<std::string>{"email|Office|The mail server refused the login."};
        const std::vector<server::JobRecord> records{printing, waiting, jobRecord("held", State::held, 5), failed, done,
                                                     jobRecord("cancelled", State::cancelled, 65)};
        JobListModel model;
        model.setRecords(records);
        for (AppLanguage language :
             {AppLanguage::english, AppLanguage::german, AppLanguage::french, AppLanguage::russian, AppLanguage::japanese}) {
            Translator::configure(language, std::string("colour"));
            const QString code = QString::fromUtf8(language.rawValue().data(), qsizetype(language.rawValue().size()));
            JobCardDelegate delegate(model, {});
            for (int width : {260, 220, 180, 170}) {
                for (int row = 0; row < model.rowCount(); ++row) {
                    const server::JobRecord& r = model.record(row);
                    const QString at = QStringLiteral("%1, %2 at %3").arg(code, QString::fromStdString(r.id)).arg(width);
                    const auto g = delegate.geometry(row, QRect(0, 0, width, 0));
                    const QRect inside = QRect(0, 0, width, g.height).adjusted(JobCardDelegate::inset, JobCardDelegate::inset,
                                                                              -JobCardDelegate::inset, -JobCardDelegate::inset);
                    std::vector<QRect> parts{g.badge, g.capsule};
                    if (!jobButtons(r).empty()) parts.push_back(g.buttons);
                    parts.insert(parts.end(), g.lines.begin(), g.lines.end());
                    for (std::size_t i = 0; i < parts.size(); ++i) {
                        QVERIFY2(inside.contains(parts[i]), qPrintable(at + QStringLiteral(": part %1 at %2").arg(i).arg(QDebug::toString(parts[i]))));
                        for (std::size_t j = i + 1; j < parts.size(); ++j)
                            QVERIFY2(!parts[i].intersects(parts[j]), qPrintable(at + QStringLiteral(": parts %1 and %2").arg(i).arg(j)));
                    }
                    // The buttons stand in rows inside the room the card gives them.
                    if (!jobButtons(r).empty()) {
                        QCOMPARE(g.buttons.size(), JobCardButtons::sizeFor(jobButtons(r), inside.width()));
                        for (const QRect& b : JobCardButtons::placesFor(jobButtons(r), g.buttons.width()))
                            QVERIFY2(QRect(QPoint(0, 0), g.buttons.size()).contains(b), qPrintable(at));
                    }
                    const QStringList lines = delegate.lines(row, width);
                    const QString text = lines.join(QLatin1Char('\n'));
                    // Lines wrapped at a space or anywhere, put together again.
                    const auto joined = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
                    const QString name = QString::fromStdString(r.name);
                    QVERIFY2(lines.first().startsWith(name.left(6)), qPrintable(at + QStringLiteral(": ") + text));
                    QVERIFY2(joined(text).contains(name.right(6)), qPrintable(at + QStringLiteral(": ") + text));
                    QVERIFY2(joined(text).contains(joined(jobSubmittedText(r))), qPrintable(at + QStringLiteral(": ") + text));
                    if (auto reason = jobReasonText(r.reason))
                        QVERIFY2(joined(text).contains(joined(localised(*reason))),
                                 qPrintable(at + QStringLiteral(": ") + text));
                }
            }
        }
        Translator::configure(AppLanguage::english, std::string("colour"));
    }
};

QTEST_MAIN(JobsViewTest)
#include "tst_JobsView.moc"
