// After the quit check's Save the app waits for the system print queues it
// is installing, with the window open: the helper, activated on a system bus
// of the test's own, is left waiting by polkit (as while a password dialog
// stays open). When the helper answers the app quits and tells what failed;
// past the bound the user is told the wait goes on and may quit, the call
// under way ends, and the printer's settings are kept.
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "BrevantoPrintHelper/testsupport/PrivateSystemBus.h"
#include "BrevantoPrintUtility/app/program/PendingInstallations.h"
#include "BrevantoPrintUtility/app/program/ProgramServices.h"
#include "BrevantoPrintUtility/app/program/QuitWait.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/pagelayout/tests/ScreenshotSupport.h"
#include "shared-model/ConfigStore.h"

using namespace brevanto::utility;
using namespace std::chrono_literals;
using brevanto::helper::testsupport::PrivateSystemBus;

namespace {

// A home, the app's store and a system bus whose polkit holds every answer
// (and would deny it).
struct Machine {
    test::AppTestHome home;
    std::unique_ptr<ModelContainer> container;
    std::optional<PrivateSystemBus> bus;
    QWidget window;

    Machine() {
        test::resetTranslator();
        container = openModelContainer(home.configurationDirectory() / "utility.store");
        bus.emplace();
        window.resize(900, 560);
        window.show();
    }
    bool ready() {
        return bus->running() && bus->startPolkit() && bus->holdPolkit(true) && QTest::qWaitForWindowExposed(&window);
    }
    ModelContext& context() { return container->mainContext(); }

    // A changed printer, applied as the quit check's Save applies it.
    PrinterSettings* applyOne(ProgramServices& services, const QString& name) {
        PrinterSettings* printer = PrinterSettings::initNewPrinter(name);
        if (!context().insert(printer)) return nullptr;
        printer->setConnectionType(PrinterSettings::ConnectionType::RawToFile);
        printer->setDeviceURI(home.qpath() + QStringLiteral("/labels"));
        printer->applyChanges(context(), services.changeServices());
        return printer;
    }
    // The helper's call is the one polkit holds.
    bool helperWaits() {
        return QTest::qWaitFor([&] { return bus->polkitHolding(); }, 60000);
    }
};

// The alerts finishPendingWork shows, answered as they come.
QStringList alertsAtTheEnd(ProgramServices& services) {
    QStringList shown;
    std::function<void()> answer = [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text() + QLatin1Char('|') + box->informativeText();
            box->close();
        }
    };
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, answer);
    poll.start();
    // A cancelled call ends at once; one left waiting would hold the test
    // for its whole time-out.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(100ms);
        if (!done) {
            std::fprintf(stderr, "finishPendingWork still waits for the helper after 60 s\n");
            std::_Exit(1);
        }
    });
    services.finishPendingWork();
    done = true;
    watchdog.join();
    return shown;
}

const brevanto::model::PrinterConfig* recordOf(const PrinterSettings& printer) {
    static brevanto::model::PrinterConfigDocument doc;
    doc = brevanto::model::ConfigStore::shared().document();
    for (const auto& record : doc.printers)
        if (record.id == printer.id().toStdString()) return &record;
    return nullptr;
}

} // namespace

class QuitWaitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingUnderWayQuitsAtOnce() {
        test::AppTestHome home;
        test::resetTranslator();
        ProgramServices services;
        QuitWait wait(services);
        QSignalSpy finished(&wait, &QuitWait::finished);
        wait.run(nullptr);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!wait.sheet());
        wait.run(nullptr); // once
        QCOMPARE(finished.count(), 1);
    }

    void theWindowStaysUntilTheHelperAnswersAndTheRefusalIsTold() {
        Machine m;
        QVERIFY2(m.ready(), m.bus->failure().c_str());
        ProgramServices services;
        PrinterSettings* printer = m.applyOne(services, QStringLiteral("Desk"));
        QVERIFY(printer);
        QCOMPARE(services.pendingInstallations().count(), 1);
        QuitWait wait(services, 10min);
        QSignalSpy finished(&wait, &QuitWait::finished);
        wait.run(&m.window);
        QVERIFY(wait.sheet());
        QVERIFY(wait.sheet()->isVisible());
        QCOMPARE(wait.sheet()->parentWidget(), &m.window);
        QCOMPARE(wait.sheet()->windowModality(), Qt::WindowModal);
        QVERIFY(wait.progressBar()->isVisible());
        QVERIFY(!wait.quitNowButton()->isVisible());
        QVERIFY(m.helperWaits());
        // Esc leaves the wait as it is; the helper still waits.
        QTest::keyClick(wait.sheet(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(wait.sheet() && wait.sheet()->isVisible());
        QCOMPARE(finished.count(), 0);
        QVERIFY(brevanto::utility::test::saveScreenshot(wait.sheet(), QStringLiteral("quit-wait")));

        // polkit answers (no): the installation ends, and so does the wait.
        QVERIFY(m.bus->holdPolkit(false));
        QVERIFY(m.bus->releasePolkit());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QTRY_VERIFY(!wait.sheet());
        QCOMPARE(services.pendingInstallations().count(), 0);
        // No alert went up with the window: it is told before the app ends.
        QVERIFY(!m.window.findChild<QMessageBox*>());
        QCOMPARE(alertsAtTheEnd(services),
                 QStringList{QStringLiteral("The system print queue of \u201cDesk\u201d could not be installed.|"
                                            "Not allowed: changing the system's printer queues was not authorised.")});
        // The settings are kept; only the queue is not there.
        const auto* record = recordOf(*printer);
        QVERIFY(record);
        QCOMPARE(record->name, std::string("Desk"));
        QVERIFY(!record->installed);
        QVERIFY(printer->saved());
    }

    void pastTheBoundTheUserMayQuitWithoutTheQueue() {
        Machine m;
        QVERIFY2(m.ready(), m.bus->failure().c_str());
        ProgramServices services;
        PrinterSettings* first = m.applyOne(services, QStringLiteral("Desk"));
        PrinterSettings* second = m.applyOne(services, QStringLiteral("Dock"));
        QVERIFY(first && second);
        QCOMPARE(services.pendingInstallations().count(), 2);
        QuitWait wait(services, 200ms);
        QSignalSpy finished(&wait, &QuitWait::finished);
        wait.run(&m.window);
        QVERIFY(m.helperWaits());
        QTRY_VERIFY(wait.quitNowButton()->isVisible());
        QVERIFY(wait.noteLabel()->isVisible());
        QVERIFY(wait.noteLabel()->text().contains(QStringLiteral("Your changes are saved.")));
        QCOMPARE(wait.quitNowButton()->accessibleName(), QStringLiteral("Quit Now"));
        QCOMPARE(finished.count(), 0);
        QVERIFY(brevanto::utility::test::saveScreenshot(wait.sheet(), QStringLiteral("quit-wait-past-the-bound")));

        wait.quitNowButton()->click();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!wait.sheet());
        // The held call and the one behind it end now, unannounced: the user
        // chose to quit without them. Neither went to lpadmin instead.
        QCOMPARE(alertsAtTheEnd(services), QStringList());
        QCOMPARE(services.pendingInstallations().count(), 0);
        for (PrinterSettings* printer : {first, second}) {
            const auto* record = recordOf(*printer);
            QVERIFY(record);
            QVERIFY(!record->installed);
            QVERIFY(!printer->installed());
            QVERIFY(printer->saved());
        }
        QVERIFY(!m.context().hasChanges());
    }

    // A termination signal (logout) waits for nothing.
    void aTerminationSignalQuitsWithoutWaiting() {
        Machine m;
        QVERIFY2(m.ready(), m.bus->failure().c_str());
        ProgramServices services;
        QVERIFY(m.applyOne(services, QStringLiteral("Desk")));
        QuitWait wait(services, 10min);
        QSignalSpy finished(&wait, &QuitWait::finished);
        wait.quitNow();
        wait.run(&m.window);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!wait.sheet());
        QCOMPARE(alertsAtTheEnd(services), QStringList());
    }
};

QTEST_MAIN(QuitWaitTest)
#include "tst_QuitWait.moc"
