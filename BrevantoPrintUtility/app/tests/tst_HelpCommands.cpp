// The menu commands: the menus and their items with mnemonics, the desktop's
// standard keys and accessible names, what each command asks for, F10 and
// Close Window, titles in a new language, and "Show Server Log" through the
// desktop's file manager on a session bus of the test's own.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/HelpCommands.h"
#include "BrevantoPrintUtility/app/HelpRouter.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/ServerAgent.h"
#include "BrevantoPrintUtility/app/ServerLogRevealer.h"
#include "BrevantoPrintUtility/app/UtilityRouter.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "platform/testing/PrivateSessionBus.h"

using namespace brevanto::utility;
using brevanto::localisation::AppLanguage;

// The desktop's file manager as far as "Show Server Log" uses it.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry for each call, holding the URIs of that call, so its size is also the number of
    // calls.
    QList<QStringList> shown;
public Q_SLOTS:
    // Exported because it is scriptable and the object is registered with ExportScriptableSlots.
    // The name and the argument types, a string list and a string, form the D-Bus signature that
    // callers must match.
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shown.push_back(uris);
    }
};

namespace {

// Counts the restart and repair calls instead of touching a server. Registration reports its
// result before it returns, so no test has to wait for it.
struct Agent : ServerAgent {
    int restarts = 0, repairs = 0;
    void registerAgent(std::function<void(const QString&)> done) override { done(QStringLiteral("Server agent is enabled.")); }
    void restartServer() override { ++restarts; }
    void repairServer() override { ++repairs; }
};

// Separators become "-", so one comparison covers the items, their order and their grouping.
QStringList itemTitles(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

// One window, one set of commands and the shared routers serve all the tests, which Qt Test runs
// in the order they are declared. That order matters: serverLogBeforeTheServerWroteOne needs a
// home without a log, and serverLogSelectedInTheFileManager needs the log that
// serverLogWithoutAFileManager writes.
class HelpCommandsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<brevanto::test::PrivateSessionBus> bus_;
    std::unique_ptr<test::AppTestHome> home_;
    // Members are destroyed in reverse order, so the home and then the bus go last, after
    // everything that was built on them.
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<HelpCommands> commands_;
    std::unique_ptr<QMainWindow> window_;
    // The window ids the commands asked to open, in order. No real window opens; the callback
    // given to HelpCommands just records the id.
    QStringList opened_;

    QString configDir() const { return QString::fromStdString(home_->configurationDirectory().string()); }
    // Looks the menu up by object name, not by title, so it still finds it after the language has
    // changed. An unknown name gives null.
    QMenu* menu(const char* name) const { return window_->menuBar()->findChild<QMenu*>(QString::fromLatin1(name)); }
    QAction* action(const char* name) const { return commands_->action(QString::fromLatin1(name)); }

private Q_SLOTS:
    // Order matters: the bus and the home are in place before any object that may use them, and
    // the translator before the commands take their titles. If the bus does not start, the failed
    // check here keeps Qt Test from running the test functions.
    void initTestCase() {
        bus_ = std::make_unique<brevanto::test::PrivateSessionBus>();
        QVERIFY2(bus_->running(), bus_->failure().c_str());
        home_ = std::make_unique<test::AppTestHome>();
        test::resetTranslator();
        delegate_ = std::make_unique<AppDelegate>();
        commands_ = std::make_unique<HelpCommands>(*delegate_, [this](const QString& id) { opened_ << id; }, configDir());
        window_ = std::make_unique<QMainWindow>();
        commands_->populate(window_->menuBar());
        window_->show();
    }
    void init() { opened_.clear(); }
    // Taken down against the order of creation: the commands were built on the delegate and filled
    // the window's menu bar.
    void cleanupTestCase() {
        window_.reset();
        commands_.reset();
        delegate_.reset();
    }

    // Letters are unique within one menu, not across menus: S serves Settings, Show Jobs and the
    // Server menu itself. In the Server menu "Restart" takes R, so "Repair Print Server" moves on
    // to its next word start, P.
    void menusHoldTheCommandsInOrderEachWithAMnemonic() {
        QCOMPARE(itemTitles(menu("menuFile")),
                 (QStringList{QStringLiteral("&New Printer\u2026"), "-", QStringLiteral("&Settings\u2026"), "-", "&Quit"}));
        QCOMPARE(itemTitles(menu("menuView")),
                 (QStringList{"&Show Jobs", QStringLiteral("&Find in Printer Settings\u2026")}));
        QCOMPARE(itemTitles(menu("menuServer")),
                 (QStringList{"&Restart Print Server", "Repair &Print Server", "-", "&Show Server Log"}));
        QCOMPARE(itemTitles(menu("menuHelp")),
                 (QStringList{"&Brevanto Print Colour Help", "&Keyboard Shortcuts", "-", "&About Brevanto Print Colour"}));
        QStringList titles;
        for (QAction* m : window_->menuBar()->actions()) titles << m->text();
        QCOMPARE(titles, (QStringList{"&File", "&View", "&Server", "&Help"}));
        QCOMPARE(menu("menuServer")->accessibleName(), QStringLiteral("Server"));
    }

    void shortcutsAreTheDesktopsStandardKeys() {
        QCOMPARE(action("actionNewPrinter")->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
        QCOMPARE(action("actionShowJobs")->shortcut(), QKeySequence(QStringLiteral("Ctrl+J")));
        QCOMPARE(action("actionFind")->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
        QCOMPARE(action("actionHelp")->shortcut(), QKeySequence(QStringLiteral("F1")));
        QCOMPARE(action("actionQuit")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        // No standard key for Preferences on this desktop: Ctrl+, as the
        // GNOME applications have it.
        QCOMPARE(action("actionSettings")->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
        // action() gives null for a name without a command, and these commands include no update
        // check.
        QVERIFY(!action("actionCheckForUpdates"));
        for (const char* name : {"menuFile", "menuView", "menuServer", "menuHelp"}) {
            QMenu* m = menu(name);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(m);
            QVERIFY(iface);
            int items = 0;
            for (QAction* a : m->actions()) {
                if (a->isSeparator()) continue;
                // The accessible child index counts separators too, so it comes from the action's
                // place in the menu. In the File menu Settings is the second item but child 2,
                // counted from zero, after New Printer and a separator.
                QAccessibleInterface* child = iface->child(m->actions().indexOf(a));
                QVERIFY(child);
                QCOMPARE(child->text(QAccessible::Name), QString(a->text()).remove(QLatin1Char('&')));
                ++items;
            }
            // Without this a menu with no items would pass, as the loop would have compared
            // nothing.
            QVERIFY(items > 0);
            QCOMPARE(m->accessibleName(), QString(m->title()).remove(QLatin1Char('&')));
        }
    }

    // Ctrl+N asks for the assistant, Ctrl+F for the printer page's search.
    void shortcutsReachTheirCommands() {
        // Each key is paired with the router signal it must raise. The spy is made anew in each
        // round, so a count of 1 belongs to that key alone.
        for (auto [key, request] : {std::pair{Qt::Key_N, &UtilityRouter::setupRequestChanged},
                                    std::pair{Qt::Key_F, &UtilityRouter::findRequestChanged}}) {
            opened_.clear();
            QSignalSpy asked(&UtilityRouter::shared(), request);
            window_->activateWindow();
            // Window shortcuts fire only in the active window, so the key has to wait for the
            // activation.
            QVERIFY(QTest::qWaitForWindowActive(window_.get()));
            QTest::keyClick(window_.get(), key, Qt::ControlModifier);
            QCOMPARE(asked.count(), 1);
            QCOMPARE(opened_, QStringList{"utility"});
        }
    }

    // The other standard keys, pressed in the main window: F1 opens Help
    // on its first topic, Ctrl+, Settings, Ctrl+J the jobs, and Ctrl+Q asks
    // to quit as the menu item does.
    void theStandardKeysReachTheirCommands() {
        // Starting on the other topic makes the check below mean something: F1 itself has to bring
        // back the start topic.
        HelpRouter::shared().setTopic(HelpRouter::shortcutsTopic);
        // The router is shared and its count carries over from other tests, so only the difference
        // is compared.
        const int jobs = UtilityRouter::shared().jobsRequest();
        QSignalSpy terminate(delegate_.get(), &AppDelegate::terminateRequested);
        for (auto [key, opens] : {std::pair{QKeyCombination(Qt::Key_F1), "help"},
                                  std::pair{QKeyCombination(Qt::ControlModifier, Qt::Key_Comma), "settings"},
                                  std::pair{QKeyCombination(Qt::ControlModifier, Qt::Key_J), "utility"},
                                  std::pair{QKeyCombination(Qt::ControlModifier, Qt::Key_Q), ""}}) {
            opened_.clear();
            window_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window_.get()));
            QTest::keyClick(window_.get(), key.key(), key.keyboardModifiers());
            // An empty id means that no window may open: Ctrl+Q only asks to terminate.
            QCOMPARE(opened_, *opens ? QStringList{QString::fromLatin1(opens)} : QStringList());
        }
        QCOMPARE(HelpRouter::shared().topic(), HelpRouter::startTopic);
        QCOMPARE(UtilityRouter::shared().jobsRequest(), jobs + 1);
        QCOMPARE(terminate.count(), 1);
    }

    // Requests are counters, not flags: two triggers in a row raise the setup count by two, so a
    // repeated request is not lost.
    void everyRequestCounts() {
        const int setup = UtilityRouter::shared().setupRequest();
        const int jobs = UtilityRouter::shared().jobsRequest();
        action("actionNewPrinter")->trigger();
        action("actionNewPrinter")->trigger();
        action("actionShowJobs")->trigger();
        QCOMPARE(UtilityRouter::shared().setupRequest(), setup + 2);
        QCOMPARE(UtilityRouter::shared().jobsRequest(), jobs + 1);
        QCOMPARE(opened_, (QStringList{"utility", "utility", "utility"}));
        action("actionAbout")->trigger();
        action("actionSettings")->trigger();
        // Skips the three "utility" entries already checked above.
        QCOMPARE(opened_.mid(3), (QStringList{"about", "settings"}));
    }

    // Goes to the shortcuts, to the start and back, so each command must set its topic whatever
    // the last one was. The help window is asked for each time, even when the topic alone changes.
    void helpTopics() {
        action("actionKeyboardShortcuts")->trigger();
        QCOMPARE(HelpRouter::shared().topic(), HelpRouter::shortcutsTopic);
        action("actionHelp")->trigger();
        QCOMPARE(HelpRouter::shared().topic(), HelpRouter::startTopic);
        action("actionKeyboardShortcuts")->trigger();
        QCOMPARE(HelpRouter::shared().topic(), HelpRouter::shortcutsTopic);
        QCOMPARE(opened_, (QStringList{"help", "help", "help"}));
    }

    void quitAsksTheQuitCheck() {
        QSignalSpy terminate(delegate_.get(), &AppDelegate::terminateRequested);
        action("actionQuit")->trigger();
        QCOMPARE(terminate.count(), 1); // no printer has changes
    }

    void f10OpensTheFirstMenu() {
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QTest::keyClick(window_.get(), Qt::Key_F10);
        QTRY_VERIFY(menu("menuFile")->isVisible());
        // An open popup takes the keyboard, so it has to be gone before later tests send keys to a
        // window.
        menu("menuFile")->close();
        QTRY_VERIFY(!menu("menuFile")->isVisible());
    }

    void otherWindowsCloseWithCtrlWAndEscape() {
        // A fresh window for each key, since the first key closes its window.
        for (QKeyCombination key : {QKeyCombination(Qt::ControlModifier, Qt::Key_W), QKeyCombination(Qt::Key_Escape)}) {
            QWidget other;
            commands_->attach(&other);
            QAction* close = commands_->addCloseAction(&other);
            QCOMPARE(close->text(), QStringLiteral("Close Window"));
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QTest::keyClick(&other, key.key(), key.keyboardModifiers());
            QTRY_VERIFY(!other.isVisible());
        }
    }

    // The commands follow the agent: disabled without one, enabled as soon as one is set, and
    // disabled again when it is taken away.
    void serverCommandsNeedTheAgent() {
        QVERIFY(!action("actionRestartServer")->isEnabled());
        QVERIFY(!action("actionRepairServer")->isEnabled());
        Agent agent;
        delegate_->setServerAgent(&agent);
        QVERIFY(action("actionRestartServer")->isEnabled());
        action("actionRestartServer")->trigger();
        action("actionRepairServer")->trigger();
        action("actionRepairServer")->trigger();
        QCOMPARE(agent.restarts, 1);
        QCOMPARE(agent.repairs, 2);
        // The agent lives on this function's stack, so the delegate must let go of it before the
        // function ends.
        delegate_->setServerAgent(nullptr);
        QVERIFY(!action("actionRepairServer")->isEnabled());
    }

    // With no server.log to select, the folder itself is opened. That happens within reveal(), so
    // the counts are read without waiting.
    void serverLogBeforeTheServerWroteOne() {
        QList<QUrl> folders;
        // Records the folder and reports success, so no file manager of the desktop is started.
        ServerLogRevealer revealer([&folders](const QUrl& u) { folders << u; return true; });
        QSignalSpy opened(&revealer, &ServerLogRevealer::openedFolder);
        revealer.reveal(configDir());
        QCOMPARE(folders, QList<QUrl>{QUrl::fromLocalFile(configDir())});
        QCOMPARE(opened.count(), 1);
    }

    // The log exists now, but no one on the bus owns the file manager's name, so the revealer
    // falls back to opening the folder. It learns this only from the bus, hence the wait of up to
    // ten seconds.
    void serverLogWithoutAFileManager() {
        QDir().mkpath(configDir());
        QFile log(configDir() + QStringLiteral("/server.log"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("2026-01-01T00:00:00.000Z [Config] Loaded 0 printers\n");
        log.close();
        QList<QUrl> folders;
        ServerLogRevealer revealer([&folders](const QUrl& u) { folders << u; return true; });
        QSignalSpy opened(&revealer, &ServerLogRevealer::openedFolder);
        revealer.reveal(configDir());
        QVERIFY(opened.wait(10000));
        QCOMPARE(folders, QList<QUrl>{QUrl::fromLocalFile(configDir())});
    }

    void serverLogSelectedInTheFileManager() {
        FileManager manager;
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The object is registered before the service name, so a caller that finds the name also
        // finds the object behind it.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportScriptableSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        QList<QUrl> folders;
        ServerLogRevealer revealer([&folders](const QUrl& u) { folders << u; return true; });
        QSignalSpy revealed(&revealer, &ServerLogRevealer::revealedInFileManager);
        revealer.reveal(configDir());
        // The file manager lives in this same process, and the wait runs the event loop that can
        // deliver the call to it.
        QVERIFY(revealed.wait(10000));
        QCOMPARE(manager.shown.size(), 1);
        QCOMPARE(manager.shown.front(), QStringList{QUrl::fromLocalFile(configDir() + "/server.log").toString()});
        // The folder is only the fallback; once the file manager has shown the log, it must not
        // open as well.
        QVERIFY(folders.isEmpty());
        // Name and object are withdrawn while the local manager still exists, so the bus is left
        // without a file manager again.
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }

    void titlesFollowTheLanguage() {
        LanguageSetting::shared().setLanguage(AppLanguage::german);
        // The first check after each change polls, as the new titles need not be there when
        // setLanguage() returns. Once one title has changed, the others are read directly.
        QTRY_COMPARE(menu("menuView")->title(), QStringLiteral("&Ansicht"));
        QCOMPARE(action("actionShowJobs")->text(), QStringLiteral("&Aufträge anzeigen"));
        QCOMPARE(menu("menuHelp")->accessibleName(), QStringLiteral("Hilfe"));
        // Without letters of its own a title takes one from its English text.
        LanguageSetting::shared().setLanguage(AppLanguage::japanese);
        QTRY_COMPARE(menu("menuView")->title(), QStringLiteral("表示(&V)"));
        // The language setting is shared, so the test puts English back.
        LanguageSetting::shared().setLanguage(AppLanguage::english);
        QTRY_COMPARE(action("actionShowJobs")->text(), QStringLiteral("&Show Jobs"));
    }
};

QTEST_MAIN(HelpCommandsTest)
#include "tst_HelpCommands.moc"
