// The jobs page against the running server program on a temporary home: a
// job printed with ipptool under a name of its own to a raw printer whose
// port refuses connections shows that name on its card and waits or fails
// with its document kept; its card's Try Now or Retry drops
// the marker, the server obeys it and the job reaches the printer once it
// listens; the completed job's Reprint arrives as a new job. The server
// banner shows while no server runs on the home and goes once one does. An
// LPD printer that refuses the job's queue fails it with a card that says so
// in a sentence of the interface language, and a document that is no PDF
// fails with a sentence in each of them.
#include <QApplication>
#include <QBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintServer/delivery/tests/DeliveryTestSupport.h"
#include "BrevantoPrintServer/testsupport/IpptoolScripts.h"
#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/mainwindow/JobCardDelegate.h"
#include "BrevantoPrintUtility/mainwindow/JobListModel.h"
#include "BrevantoPrintUtility/mainwindow/JobsView.h"
#include "BrevantoPrintUtility/mainwindow/ServerBanner.h"
#include "BrevantoPrintUtility/services/health/ServerHealth.h"
#include "platform/files/Files.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/process/Process.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace std::chrono_literals;
using State = server::JobRecord::State;

namespace {

// A loopback port, bound and refusing connections until it serves: then each
// connection goes to the handler, which reads what it wants, and is closed.
class ServedPort {
public:
    ~ServedPort() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(socket_.port()); }
    void serve(std::function<void(int connection)> handle) {
        socket_.listen(8);
        thread_ = std::thread([this, handle = std::move(handle)] {
            while (!stop_) {
                pollfd p{socket_.fd(), POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0) continue;
                const int c = ::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                handle(c);
                ::close(c);
            }
        });
    }
    // The next byte within 10 s, or none at the connection's end.
    static std::optional<char> nextByte(int connection) {
        pollfd q{connection, POLLIN, 0};
        char byte = 0;
        if (::poll(&q, 1, 10000) <= 0 || ::recv(connection, &byte, 1, 0) != 1) return std::nullopt;
        return byte;
    }

private:
    server::testsupport::LoopbackPort socket_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A raw printer on a loopback port that refuses connections until it listens;
// then every connection's bytes are one job.
class DownPrinter {
public:
    std::string address() const { return port_.address(); }
    void comeUp() {
        port_.serve([this](int c) {
            std::string bytes;
            while (auto byte = ServedPort::nextByte(c)) bytes += *byte;
            if (bytes.empty()) return; // a reachability probe
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(bytes));
        });
    }
    std::size_t jobs() const {
        std::lock_guard lock(mutex_);
        return jobs_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> jobs_;
    ServedPort port_; // last: its thread ends before the jobs go
};

// An LPD printer on a loopback port that answers every queue command with a
// refusal (the byte 1). A connection that sends nothing is the server's
// reachability check.
class RefusingLPDPrinter {
public:
    RefusingLPDPrinter() {
        port_.serve([this](int c) {
            while (auto byte = ServedPort::nextByte(c)) {
                if (*byte != '\n') continue;
                const char refused = 1;
                (void)::send(c, &refused, 1, MSG_NOSIGNAL);
                ++refusals_;
                return;
            }
        });
    }
    std::string address() const { return port_.address(); }
    int refusals() const { return refusals_; }

private:
    std::atomic<int> refusals_{0};
    ServedPort port_;
};

model::PrinterConfig zplNetworkPrinter(const std::string& id, const std::string& name, const std::string& networkType,
                                       const std::string& address) {
    model::PrinterConfig printer;
    printer.id = id;
    printer.name = name;
    printer.connectionType = "Network";
    printer.networkType = networkType;
    printer.deviceURI = address;
    printer.language = "ZPL";
    printer.resolution = {203, 203};
    return printer;
}

// The jobs page shown, following the server of the test's home.
struct LiveJobsPage {
    static ServerHealth::Environment environment() {
        ServerHealth::Environment env;
        env.probe = [] { return false; }; // the heartbeat decides; port 8632 is not this server's
        env.pollInterval = 250ms;
        return env;
    }
    LiveJobsPage() : health(environment()), view(health) {
        view.resize(800, 600);
        view.show();
        health.start();
    }
    ServerHealth health;
    JobsView view;
};

JobCardButtons* buttonsOf(JobsView& view, int row) {
    return qobject_cast<JobCardButtons*>(view.list()->indexWidget(view.model().index(row)));
}

} // namespace

class JobsLiveTest : public QObject {
    Q_OBJECT
    // One home for the whole run: the shared history store keeps the folder
    // it first saw.
    std::unique_ptr<utility::test::AppTestHome> home_;

private Q_SLOTS:
    void initTestCase() { home_ = std::make_unique<utility::test::AppTestHome>(); }
    void cleanupTestCase() { home_.reset(); }

    void theBannerFollowsAStoppedAndAStartedServer() {
        server::testsupport::writeConfiguration({});
        ServerHealth health(LiveJobsPage::environment());
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* banner = new ServerBanner(health);
        layout->addWidget(banner);
        host.show();
        health.start();
        // No server on this home: the banner with its two buttons.
        QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), 10000);
        QCOMPARE(health.running(), std::optional<bool>(false));
        QVERIFY(banner->restartButton()->isVisible());
        QVERIFY(banner->repairButton()->isVisible());

        server::testsupport::RunningServer program(SERVER_PATH);
        QVERIFY2(program.port() > 0, program.output().c_str());
        QTRY_VERIFY_WITH_TIMEOUT(health.running() == std::optional<bool>(true), 30000);
        QVERIFY(!banner->isVisible());
    }

    void retryAndReprintReachTheServer() {
        if (!std::filesystem::exists("/usr/share/cups/ipptool/print-job.test")) QSKIP("cups-ipp-utils is missing");
        DownPrinter device;
        server::testsupport::writeConfiguration(
            {zplNetworkPrinter("dock", "Dock Labels", "HP JetDirect - Socket", device.address())});
        server::testsupport::RunningServer program(SERVER_PATH);
        QVERIFY2(program.port() > 0, program.output().c_str());
        LiveJobsPage page;
        JobsView& view = page.view;

        const auto document = home_->path() / "label.pdf";
        QVERIFY(files::atomicWrite(document, pdf::fixtures::textPDF({std::string("SHIP TO"), std::string("Dock 4")}, 288, 144)));
        // Named as a shipping program names its jobs.
        const auto named = home_->path() / "named-print-job.test";
        QVERIFY(files::atomicWrite(named, server::testsupport::ipptoolNamedPrintJob("Order 55850 – parcel 2/2")));
        auto sent = process::run({"ipptool", "-V", "2.0", "-T", "30", "-t", "-f", document.string(),
                                  program.uri("dock"), named.string()},
                                 server::testsupport::limit(120s));
        QVERIFY(sent);
        QVERIFY2(sent->succeeded(), (sent->output + sent->errorOutput).c_str());

        // The printer refuses: the job waits, or fails with its document kept.
        QTRY_VERIFY_WITH_TIMEOUT(view.model().rowCount() == 1 && buttonsOf(view, 0), 120000);
        const server::JobRecord first = view.model().record(0);
        // The card shows the client's name for the job.
        const QString name = QStringLiteral("Order 55850 – parcel 2/2");
        QCOMPARE(QString::fromStdString(first.name), name);
        QCOMPARE(view.model().index(0).data(Qt::DisplayRole).toString(), name);
        QVERIFY(view.model().index(0).data(Qt::AccessibleTextRole).toString().contains(name));
        QVERIFY2(first.state == State::waiting || (first.state == State::failed && first.payloadFile),
                 first.message.c_str());
        JobCardButtons* buttons = buttonsOf(view, 0);
        const JobButton again = first.state == State::waiting ? JobButton::tryNow : JobButton::retry;
        QVERIFY(buttons->button(again)->isVisible());
        QVERIFY(view.tileCount(first.state == State::waiting ? QStringLiteral("waitingTile")
                                                             : QStringLiteral("failedTile")) == QStringLiteral("1"));

        device.comeUp();
        buttons->button(again)->click();
        QTRY_VERIFY_WITH_TIMEOUT(device.jobs() == 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(view.model().rowCount() == 1 && view.model().record(0).state == State::completed,
                                 30000);
        QCOMPARE(view.model().record(0).id, first.id);
        QVERIFY(view.clearButton()->isEnabled());

        // Reprint: its copy goes out again as a job of its own.
        QTRY_VERIFY_WITH_TIMEOUT(buttonsOf(view, 0) && view.model().record(0).reprintFile, 30000);
        buttonsOf(view, 0)->button(JobButton::reprint)->click();
        QTRY_VERIFY_WITH_TIMEOUT(device.jobs() == 2, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(view.model().rowCount() == 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(view.model().record(0).state == State::completed, 30000);
        QVERIFY(view.model().record(0).id != first.id);
        QCOMPARE(view.model().record(0).name, first.name);

        // Clear Finished empties the server's history.
        view.clearButton()->click();
        QTRY_VERIFY(view.showsEmptyCard());
    }

    void anLPDRefusalReadsAsASentenceOfTheInterfaceLanguage() {
        if (!std::filesystem::exists("/usr/share/cups/ipptool/print-job.test")) QSKIP("cups-ipp-utils is missing");
        RefusingLPDPrinter device;
        model::PrinterConfig printer =
            zplNetworkPrinter("lpd", "Back Office", "Line Printer Daemon - LPR/LPD", device.address());
        printer.networkQueue = "Labels";
        server::testsupport::writeConfiguration({printer});
        server::testsupport::RunningServer program(SERVER_PATH);
        QVERIFY2(program.port() > 0, program.output().c_str());
        localisation::Translator::configure(localisation::AppLanguage::german, "colour");
        LiveJobsPage page;
        JobsView& view = page.view;

        const auto document = home_->path() / "office.pdf";
        QVERIFY(files::atomicWrite(document, pdf::fixtures::textPDF({std::string("OFFICE")}, 288, 144)));
        auto sent = process::run({"ipptool", "-V", "2.0", "-T", "30", "-t", "-f", document.string(), program.uri("lpd"),
                                  "/usr/share/cups/ipptool/print-job.test"},
                                 server::testsupport::limit(120s));
        QVERIFY(sent);
        QVERIFY2(sent->succeeded(), (sent->output + sent->errorOutput).c_str());

        // The card of this printer's job, whatever an earlier case left.
        const auto row = [&view] {
            for (int i = 0; i < view.model().rowCount(); ++i)
                if (view.model().record(i).printerName == "Back Office") return i;
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(row() >= 0 && view.model().record(row()).state == State::failed, 120000);
        const server::JobRecord failed = view.model().record(row());
        QVERIFY(device.refusals() >= 1);
        // The history keeps the server's words; the card says what happened.
        QCOMPARE(QString::fromStdString(failed.message),
                 QString::fromUtf8("queue “Labels”: the printer refused it (code 1)"));
        const QString card = view.model().index(row()).data(Qt::AccessibleTextRole).toString();
        QVERIFY2(card.contains(QString::fromUtf8("Der Drucker hat die Druckwarteschlange „Labels“ abgelehnt (LPD-Code 1).")),
                 qPrintable(card));
        QVERIFY2(!card.contains(QStringLiteral("refused")), qPrintable(card));
        localisation::Translator::configure(localisation::AppLanguage::english, "colour");
        QVERIFY(view.model().index(row()).data(Qt::AccessibleTextRole).toString().contains(
            QString::fromUtf8("The printer refused the print queue “Labels” (LPD code 1).")));
        localisation::Translator::reset();
    }

    // A job whose document starts as a PDF and is none fails in the
    // server's conversion: the history keeps the server's sentence, and the
    // card says it in each interface language, never as an error's type or
    // case.
    void aDocumentThatIsNoPDFFailsInASentenceOfEachLanguage() {
        if (!std::filesystem::exists("/usr/share/cups/ipptool/print-job.test")) QSKIP("cups-ipp-utils is missing");
        model::PrinterConfig printer;
        printer.id = "file";
        printer.name = "Archive Labels";
        printer.connectionType = "RawToFile";
        printer.deviceURI = (home_->path() / "printed").string();
        printer.language = "ZPL";
        printer.resolution = {203, 203};
        server::testsupport::writeConfiguration({printer});
        server::testsupport::RunningServer program(SERVER_PATH);
        QVERIFY2(program.port() > 0, program.output().c_str());
        LiveJobsPage page;
        JobsView& view = page.view;

        const auto document = home_->path() / "broken.pdf";
        QVERIFY(files::atomicWrite(document, "%PDF-1.7\nthis is no PDF at all\n%%EOF\n"));
        auto sent = process::run({"ipptool", "-V", "2.0", "-T", "30", "-t", "-f", document.string(), program.uri("file"),
                                  "/usr/share/cups/ipptool/print-job.test"},
                                 server::testsupport::limit(120s));
        QVERIFY(sent);
        const auto row = [&view] {
            for (int i = 0; i < view.model().rowCount(); ++i)
                if (view.model().record(i).printerName == "Archive Labels") return i;
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(row() >= 0 && view.model().record(row()).state == State::failed, 120000);
        const std::string message = view.model().record(row()).message;
        QCOMPARE(QString::fromStdString(message), QStringLiteral("The document couldn't be read as a PDF."));

        static const QRegularExpression typeName(QStringLiteral("\\b[a-z]+[A-Z]\\w*|\\w+(?:Error|::)\\w*|\\(\\w+\\.\\w+\\)"));
        QStringList english;
        for (const localisation::AppLanguage& language : localisation::AppLanguage::allCases()) {
            if (language == localisation::AppLanguage::system) continue;
            localisation::Translator::configure(language, "colour");
            const QString code = QString::fromUtf8(language.rawValue().data(), qsizetype(language.rawValue().size()));
            const QString sentence = QString::fromStdString(localisation::Translator::tr(message));
            const QString card = view.model().index(row()).data(Qt::AccessibleTextRole).toString();
            QVERIFY2(card.contains(sentence), qPrintable(code + QStringLiteral(": ") + card));
            QVERIFY2(!card.contains(typeName), qPrintable(code + QStringLiteral(": ") + card));
            if (language != localisation::AppLanguage::english && sentence == QString::fromStdString(message)) english << code;
        }
        localisation::Translator::reset();
        QVERIFY2(english.isEmpty(), qPrintable(QStringLiteral("in English: ") + english.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(JobsLiveTest)
#include "tst_JobsLive.moc"
