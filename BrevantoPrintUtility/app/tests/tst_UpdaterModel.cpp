// The updater model: unbound until the delegate has launched, bound once,
// values from any thread arriving on the main thread, and the setting written
// through to the updater (which on Debian keeps it in the user defaults).
#include <QApplication>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/NullSoftwareUpdater.h"
#include "BrevantoPrintUtility/app/UpdaterModel.h"
#include "BrevantoPrintUtility/app/UserDefaults.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"

using namespace brevanto::utility;

namespace {

// An updater whose reports come from a thread of its own, as a real update
// framework's do.
class ReportingUpdater final : public SoftwareUpdater {
public:
    bool automatic = true;
    // A fixed UTC time, so that comparisons do not depend on the clock or the time zone.
    QDateTime last = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // Stays false, and the tests leave last alone too: when the model later reports true and a
    // newer date, it must have taken them from the signals' arguments, not by asking the updater
    // again.
    bool canCheckForUpdates() const override { return false; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic = on; }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return last; }
    void checkForUpdates() override {}
};

} // namespace

class UpdaterModelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;

private Q_SLOTS:
    void initTestCase() {
        home_ = std::make_unique<test::AppTestHome>();
        test::resetTranslator();
    }

    void unboundWithoutADelegate() {
        UpdaterModel model;
        // shared() is null while no delegate exists, and bind() then has no updater to subscribe
        // to: the call is harmless and the values stay false and empty.
        QVERIFY(!AppDelegate::shared());
        model.bind();
        QCOMPARE(model.subscriptionCount(), std::size_t(0));
        QVERIFY(!model.canCheck());
        QVERIFY(!model.lastChecked());
    }

    void bindsOnceAndFollowsTheUpdaterFromAnyThread() {
        auto owned = std::make_unique<ReportingUpdater>();
        // The delegate takes ownership, so the test keeps a plain pointer for reading and
        // emitting, valid while the delegate lives.
        ReportingUpdater* updater = owned.get();
        AppDelegate delegate(std::move(owned));
        delegate.didFinishLaunching();
        UpdaterModel model;
        model.bind();
        model.bind();
        // One subscription for each of the two signals. A second pair from the repeated bind()
        // would deliver each report twice.
        QCOMPARE(model.subscriptionCount(), std::size_t(2));
        QVERIFY(model.automaticChecks());
        // bind() takes over the current values at once; no signal has been emitted yet.
        QCOMPARE(model.lastChecked(), std::optional<QDateTime>(updater->last));

        QSignalSpy canCheck(&model, &UpdaterModel::canCheckChanged);
        QSignalSpy lastChecked(&model, &UpdaterModel::lastCheckedChanged);
        const QDateTime later = updater->last.addSecs(60);
        std::atomic<Qt::HANDLE> reportedOn{};
        QThread* reporter = QThread::create([updater, later] {
            Q_EMIT updater->canCheckForUpdatesChanged(true);
            Q_EMIT updater->lastUpdateCheckDateChanged(later);
        });
        connect(&model, &UpdaterModel::canCheckChanged, this, [&reportedOn] { reportedOn = QThread::currentThreadId(); });
        reporter->start();
        QVERIFY(canCheck.wait(5000));
        // The date is reported after the first signal and may still be on its way when the wait
        // above ends.
        QTRY_COMPARE(lastChecked.count(), 1);
        // Deleting a QThread that is still running aborts the program.
        reporter->wait();
        delete reporter;
        QVERIFY(model.canCheck());
        QCOMPARE(model.lastChecked(), std::optional<QDateTime>(later));
        QCOMPARE(reportedOn.load(), QThread::currentThreadId());

        model.setAutomaticChecks(false);
        QVERIFY(!updater->automatic);
    }

    void debianUpdaterKeepsOnlyTheSetting() {
        NullSoftwareUpdater updater;
        QVERIFY(!updater.canCheckForUpdates());
        QVERIFY(!updater.lastUpdateCheckDate());
        updater.setAutomaticallyChecksForUpdates(true);
        QCOMPARE(UserDefaults::value(NullSoftwareUpdater::automaticChecksKey).toBool(), true);
        // A fresh object has to read the stored setting, which shows that the value is kept in the
        // defaults and not in the instance. Both true and false are tried, so a fixed answer
        // cannot pass.
        QVERIFY(NullSoftwareUpdater().automaticallyChecksForUpdates());
        updater.setAutomaticallyChecksForUpdates(false);
        QVERIFY(!NullSoftwareUpdater().automaticallyChecksForUpdates());
    }
};

QTEST_MAIN(UpdaterModelTest)
#include "tst_UpdaterModel.moc"
