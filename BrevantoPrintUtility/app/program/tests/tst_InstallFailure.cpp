// What the program shows when an installation that the switch prompt's or
// the quit check's Save started fails: an alert over the window, and, once
// the event loop has ended (the app quitting), one before the app ends.
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <memory>

#include "BrevantoPrintUtility/app/program/ProgramServices.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "shared-model/ConfigStore.h"

namespace {


using namespace brevanto::utility;

// Shared by both tests: "Desk" must turn up inside the alert's main text, and the message word for
// word as its informative text.
const QueueInstallResult refused{false, "Desk",
                                 "Not allowed: changing the system's printer queues was not authorised.", true};

} // namespace

class InstallFailureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aFailureWhileTheWindowIsOpenShowsAnAlertOverIt() {
        // Declared first so that it is destroyed last, after the container whose store file lies
        // in its directory.
        test::AppTestHome home;
        test::resetTranslator();
        auto container = openModelContainer(home.configurationDirectory() / "utility.store");
        ProgramServices services;
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        recordInstallOutcomeOnMain(refused, QStringLiteral("P1"), container->mainContext(), brevanto::model::ConfigStore::shared());
        QMessageBox* box = nullptr;
        // The assignment sits inside the macro because QTRY_VERIFY runs the event loop and
        // evaluates the search again until the alert exists as a descendant of the window; `box`
        // then holds it for the checks below.
        QTRY_VERIFY((box = window.findChild<QMessageBox*>(QStringLiteral("installFailureAlert"))) != nullptr);
        QCOMPARE(box->windowTitle(), QStringLiteral("Printer Installation"));
        QCOMPARE(box->text(), QStringLiteral("The system print queue of \u201cDesk\u201d could not be installed."));
        QCOMPARE(box->informativeText(), QString::fromStdString(refused.message));
        // Plain text keeps Qt from reading a name or message that contains markup, such as "<b>",
        // as rich text.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY(box->isVisible());
        box->close();
    }

    void aFailureAfterTheEventLoopIsToldBeforeTheAppEnds() {
        test::AppTestHome home;
        test::resetTranslator();
        auto container = openModelContainer(home.configurationDirectory() / "utility.store");
        ProgramServices services;
        recordInstallOutcomeOnMain(refused, QStringLiteral("P1"), container->mainContext(), brevanto::model::ConfigStore::shared());
        QString shown;
        // Queued before finishPendingWork(), since the test regains control only when that call
        // returns: the timer fires in the event loop run during the call, reads the modal box and
        // closes it.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text() + QLatin1Char('|') + box->informativeText();
                box->close();
            }
        });
        services.finishPendingWork();
        // The "|" joins both texts so that one comparison covers them; had the timer found no
        // modal message box, `shown` would still be empty and fail here.
        QCOMPARE(shown, QStringLiteral("The system print queue of \u201cDesk\u201d could not be installed.|") +
                            QString::fromStdString(refused.message));
    }
};

QTEST_MAIN(InstallFailureTest)
#include "tst_InstallFailure.moc"
