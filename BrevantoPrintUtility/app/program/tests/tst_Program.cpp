// The real program, started as a user would on a home of its own: it shows
// its main window (under Xvfb a real X window, kept as a screenshot) and runs
// once per user, a second start handing its URLs to the first and exiting.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <filesystem>
#include <memory>

#include <sqlite3.h>

#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "platform/testing/TempHome.h"

namespace {

using namespace brevanto::utility;

// Generous: every wait ends as soon as its condition holds, and a sanitized
// app starting beside a full parallel suite can take well over 15 s to log.
constexpr int startLimitMs = 60000;

bool onXvfb() { return qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb"); }

// A screenshot of what the screen shows where the window is (with any alert
// above it), into the artifacts.
void screenshot(const QString& windowId, const QString& name) {
    QDir().mkpath(QStringLiteral(BREVANTO_SCREENSHOT_DIR));
    QProcess shot;
    shot.start(QStringLiteral("import"), {QStringLiteral("-screen"), QStringLiteral("-window"), windowId,
                                          QStringLiteral(BREVANTO_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")});
    QVERIFY(shot.waitForFinished(20000));
    QCOMPARE(shot.exitCode(), 0);
}

// The id and size of the top-level X window with this title, from xwininfo.
struct XWindow {
    QString id;
    int width = 0, height = 0;
};
std::optional<XWindow> findXWindow(const QString& title) {
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!p.waitForFinished(10000)) return std::nullopt;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // 0x200002 "Brevanto Print Colour": ("BrevantoPrintUtility" ...)  900x583+0+0  +0+0
    const QRegularExpression line(QStringLiteral("(0x[0-9a-f]+) \"([^\"]*)\":.*?\\s(\\d+)x(\\d+)\\+"));
    for (const QString& l : out.split(QLatin1Char('\n'))) {
        const auto m = line.match(l);
        if (m.hasMatch() && m.captured(2) == title) return XWindow{m.captured(1), m.captured(3).toInt(), m.captured(4).toInt()};
    }
    return std::nullopt;
}

// The main window, once it shows, with the alert it opened above it.
void screenshotMainWindow(const QString& name) {
    std::optional<XWindow> w;
    QTRY_VERIFY_WITH_TIMEOUT((w = findXWindow(QStringLiteral("Brevanto Print Colour"))).has_value(), startLimitMs);
    QTest::qWait(500); // let it paint
    screenshot(w->id, name);
}

void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate(); // SIGTERM: the app ends through its event loop
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// A started program, stopped when the test leaves it, however it leaves.
struct Stopping {
    void operator()(QProcess* p) const {
        stop(*p);
        delete p;
    }
};
using Program = std::unique_ptr<QProcess, Stopping>;

// Waits until the program has written `needle` on its standard output;
// what it read is added to `seen` (when given), whose text counts too.
bool waitForOutput(QProcess& p, const QByteArray& needle, QByteArray* seen = nullptr) {
    QByteArray own;
    QByteArray& out = seen ? *seen : own;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < startLimitMs) {
        out += p.readAllStandardOutput();
        if (out.contains(needle)) return true;
        p.waitForReadyRead(100);
    }
    qWarning("output so far: %s", out.constData());
    return false;
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT
    std::unique_ptr<brevanto::utility::test::AppTestHome> home_;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_->qpath());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_->qpath() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_->qpath() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_->qpath() + QStringLiteral("/run"));
        // A session bus that is not there, so that nothing reaches the
        // desktop's own: with no address at all libdbus forks to launch
        // one, and a sanitized app's child locks up in that fork.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home_->qpath() + QStringLiteral("/run/no-session-bus"));
        env.remove(QStringLiteral("BREVANTO_RESOURCES"));
        // The agent it registers at launch: a server that does nothing, and
        // no user manager to register it with (the systemctl here answers
        // as one that cannot reach one), so nothing outside the home changes.
        env.insert(QStringLiteral("BREVANTO_SERVER_PROGRAM"), QStringLiteral("/bin/true"));
        env.insert(QStringLiteral("PATH"), home_->qpath() + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
        return env;
    }
    QString socketPath() const { return home_->qpath() + QStringLiteral("/run/com.brevanto.print.utility.colour.socket"); }

    Program start(const QStringList& arguments = {}) {
        Program p(new QProcess);
        p->setProcessEnvironment(environment());
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QStringLiteral(UTILITY_BINARY), arguments);
        return p;
    }
    // Started, and listening for later starts.
    bool waitUntilRunning(QProcess& p) {
        if (!p.waitForStarted(startLimitMs)) return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < startLimitMs) {
            if (p.state() != QProcess::Running) return false;
            if (QFile::exists(socketPath())) return true;
            QTest::qWait(50);
        }
        return false;
    }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<brevanto::utility::test::AppTestHome>();
        QDir().mkpath(home_->qpath() + QStringLiteral("/bin"));
        QFile systemctl(home_->qpath() + QStringLiteral("/bin/systemctl"));
        QVERIFY(systemctl.open(QIODevice::WriteOnly));
        systemctl.write("#!/bin/sh\nexit 1\n");
        systemctl.close();
        QVERIFY(systemctl.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QDir().mkpath(QString::fromStdString(home_->configurationDirectory().string()));
        QVERIFY(QFile::copy(QStringLiteral(TEST_SOURCE_DIR "/fixtures/printers.json"),
                            QString::fromStdString((home_->configurationDirectory() / "printers.json").string())));
    }
    void cleanup() { home_.reset(); }

    void showsItsWindowAndEndsOnSigterm() {
        auto app = start();
        QVERIFY2(waitUntilRunning(*app), app->readAllStandardError().constData());
        // The launch restored the printers of printers.json into the store.
        const QString printersJSON = QString::fromStdString((home_->configurationDirectory() / "printers.json").string());
        QVERIFY(waitForOutput(*app, "[ConfigImporter] Restored 2 printer(s) from " + printersJSON.toUtf8()));
        if (onXvfb()) {
            std::optional<XWindow> w;
            QTRY_VERIFY_WITH_TIMEOUT((w = findXWindow(QStringLiteral("Brevanto Print Colour"))).has_value(),
                                     startLimitMs);
            QVERIFY2(w->width >= 900 && w->height >= 560, qPrintable(QStringLiteral("%1x%2").arg(w->width).arg(w->height)));
            QTest::qWait(500); // let it paint
            screenshot(w->id, QStringLiteral("utility-program"));
        } else {
            QTest::qWait(300);
        }
        QCOMPARE(app->state(), QProcess::Running);
        // The main window opened the model store, in WAL mode.
        QVERIFY(std::filesystem::exists(home_->configurationDirectory() / "utility.store"));
        QVERIFY(std::filesystem::exists(home_->configurationDirectory() / "utility.store-wal"));
        stop(*app);
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);
        QVERIFY(!QFile::exists(socketPath())); // the socket goes with it
        // The restored printers are in the store, in the file's order.
        auto container = openModelContainer(home_->configurationDirectory() / "utility.store");
        auto printers = container->mainContext().fetchPrinters();
        QVERIFY(printers.has_value());
        QCOMPARE(printers->size(), 2);
        QCOMPARE(printers->at(0)->name(), QStringLiteral("Desk"));
        QCOMPARE(printers->at(1)->name(), QStringLiteral("Warehouse <b>Shelf</b>"));
        QVERIFY(printers->at(1)->saved());
        // A second launch finds them there and restores nothing.
        auto again = start();
        QVERIFY(waitUntilRunning(*again));
        QVERIFY(waitForOutput(*again, "[ServerManager]"));
        QTest::qWait(300);
        stop(*again);
        QCOMPARE(again->exitStatus(), QProcess::NormalExit);
        QVERIFY(!again->readAllStandardOutput().contains("[ConfigImporter] Restored"));
    }

    // A termination signal ends the app without the quit check, whose alert
    // nobody may be there to answer at logout: with a printer that differs
    // from printers.json (the file edited behind the app's back) it still
    // ends at once, and the printer in the store is as it was.
    void endsOnSigtermWithUnappliedChanges() {
        auto app = start();
        QVERIFY(waitUntilRunning(*app));
        QVERIFY(waitForOutput(*app, "[ConfigImporter] Restored 2 printer(s)"));
        const auto path = home_->configurationDirectory() / "printers.json";
        QFile file(QString::fromStdString(path.string()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        text.replace("\"name\": \"Desk\"", "\"name\": \"Desk (edited)\"");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
        QVERIFY(app->waitForFinished(10000));
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);
        auto container = openModelContainer(home_->configurationDirectory() / "utility.store");
        auto printers = container->mainContext().fetchPrinters();
        QVERIFY(printers.has_value());
        QCOMPARE(printers->at(0)->name(), QStringLiteral("Desk"));
    }

    void aSecondStartHandsOverAndExits() {
        auto first = start();
        QVERIFY2(waitUntilRunning(*first), first->readAllStandardError().constData());

        auto second = start({QStringLiteral("bvprint://file=~/labels/a.pdf&printer=desk")});
        QVERIFY(second->waitForFinished(startLimitMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // The first one queued it, with its own home.
        QVERIFY(waitForOutput(*first, "[bvprint] queued " + home_->qpath().toUtf8() + "/labels/a.pdf -> desk"));
        const QString inbox = QString::fromStdString((home_->configurationDirectory() / "inbox").string());
        QCOMPARE(QDir(inbox).entryList({QStringLiteral("job-*.json")}, QDir::Files).size(), 1);

        auto toDevices = start({QStringLiteral("brevantoprintcolour://devices")});
        QVERIFY(toDevices->waitForFinished(startLimitMs));
        QCOMPARE(toDevices->exitCode(), 0);
        if (onXvfb()) {
            std::optional<XWindow> settings;
            QTRY_VERIFY_WITH_TIMEOUT((settings = findXWindow(QString::fromUtf8("Settings — Brevanto Print Colour"))).has_value(), startLimitMs);
            QCOMPARE(settings->width, 640);
        }

        // Without arguments it only asks the first to come forward.
        auto third = start();
        QVERIFY(third->waitForFinished(startLimitMs));
        QCOMPARE(third->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        stop(*first);
    }

    void aLockedStoreIsKeptAndTheUserIsTold() {
        const auto path = home_->configurationDirectory() / "utility.store";
        openModelContainer(path).reset();
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        auto app = start();
        QVERIFY(waitUntilRunning(*app));
        QVERIFY(waitForOutput(*app, "; keeping the store and using an in-memory store"));
        if (onXvfb()) screenshotMainWindow(QStringLiteral("utility-in-memory-store-notice"));
        QCOMPARE(app->state(), QProcess::Running);
        stop(*app);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // Still the store it was.
        auto reopened = openModelContainer(path);
        QCOMPARE(int(reopened->outcome().kind), int(ModelContainerOutcome::Kind::opened));
    }

    // The settings file is checked before QSettings opens it: a FIFO in its
    // place (which QSettings would wait on for ever), a link to /dev/zero or
    // a file past the bound (read whole) starts the app on its defaults, says
    // so once, and is left as it was; a sound file is read and written.
    void theSettingsFileIsCheckedBeforeItIsOpened_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sound");
        QTest::newRow("FIFO") << QStringLiteral("fifo") << false;
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero") << false;
        QTest::newRow("oversized") << QStringLiteral("large") << false;
        QTest::newRow("regular file") << QStringLiteral("regular") << true;
    }
    void theSettingsFileIsCheckedBeforeItIsOpened() {
        QFETCH(QString, kind);
        QFETCH(bool, sound);
        const std::filesystem::path folder = home_->path() / ".config" / "Brevanto";
        const std::filesystem::path file = folder / "BrevantoPrintColour.conf";
        std::filesystem::create_directories(folder);
        const QByteArray settings = "[General]\nappLanguage=de\n";
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(file.c_str(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            std::filesystem::create_symlink("/dev/zero", file);
        } else {
            QFile f(QString::fromStdString(file.string()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(settings);
            // Comment lines past the bound, which QSettings would read whole.
            if (kind == QLatin1String("large")) f.write("; " + QByteArray(9 << 20, 'x') + "\n");
        }
        const auto before = std::filesystem::symlink_status(file);
        const auto sizeBefore = before.type() == std::filesystem::file_type::regular ? std::filesystem::file_size(file) : 0;

        auto app = start();
        QVERIFY2(waitUntilRunning(*app), app->readAllStandardError().constData());
        QByteArray output;
        QVERIFY(waitForOutput(*app, "[ConfigImporter] Restored 2 printer(s)", &output));
        const QByteArray notice = "[UserDefaults] ";
        if (!sound) {
            QVERIFY(waitForOutput(*app, notice, &output));
            QVERIFY(output.contains("; running on the default settings and leaving the file as it is"));
            QVERIFY2(output.contains(QByteArray::fromStdString(file.string())), output.constData());
            if (onXvfb() && kind == QLatin1String("fifo")) screenshotMainWindow(QStringLiteral("utility-settings-file-notice"));
        }
        QCOMPARE(app->state(), QProcess::Running);
        stop(*app);
        QCOMPARE(app->exitCode(), 0);
        output += app->readAllStandardOutput();
        // Told once, however often the settings were used.
        QCOMPARE(output.count(notice), sound ? 0 : 1);

        // Unsound: left exactly as it was. Sound: read (the language it
        // names) and written (the language list the app keeps beside it).
        const auto after = std::filesystem::symlink_status(file);
        QCOMPARE(int(after.type()), int(before.type()));
        if (kind == QLatin1String("zero")) QCOMPARE(std::filesystem::read_symlink(file), std::filesystem::path("/dev/zero"));
        if (kind == QLatin1String("large")) QCOMPARE(std::filesystem::file_size(file), sizeBefore);
        if (sound) {
            QFile f(QString::fromStdString(file.string()));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray text = f.readAll();
            QVERIFY2(text.contains("appLanguage=de") && text.contains("AppleLanguages=de"), text.constData());
        }
    }

    void aSocketLeftByACrashIsTakenOver() {
        auto crashed = start();
        QVERIFY(waitUntilRunning(*crashed));
        ::kill(static_cast<pid_t>(crashed->processId()), SIGKILL);
        QVERIFY(crashed->waitForFinished(10000));
        QVERIFY(QFile::exists(socketPath()));

        auto next = start();
        QTest::qWait(1500);
        QCOMPARE(next->state(), QProcess::Running); // it did not hand over to nobody
        auto later = start({QStringLiteral("bvprint://file=/srv/b.pdf")});
        QVERIFY(later->waitForFinished(startLimitMs));
        QCOMPARE(later->exitCode(), 0);
        QVERIFY(waitForOutput(*next, "[bvprint] queued /srv/b.pdf -> default"));
        stop(*next);
    }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_Program.moc"
