// The server program delivering PDF jobs to real network printers: CUPS's
// ippeveprinter over IPP and IPPS, cupsd's raw queue over IPP and through
// cups-lpd over LPD, and a Bonjour printer announced by avahi-publish. Each
// job's bytes must equal what the same job sends to a raw TCP printer.
// Everything that needs Avahi (ippeveprinter included, which asks for it even
// with advertising off) runs inside a private network namespace.
#include "RoadTestSupport.h"

#include <sys/wait.h>

#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "BrevantoPrintServer/testsupport/TestCertificates.h"
#include "platform/dnssd/ServiceResolver.h"
#include "platform/process/Process.h"
#include "platform/testing/MDNSNamespace.h"
#include "platform/testing/TestChild.h"

namespace brevanto::server {
namespace {

using namespace roadtest;

using testsupport::RunningServer;
using testsupport::cupsdRunning;
using testsupport::limit;
using testsupport::writeConfiguration;

// Runs the server as a process of its own and compares what printers of different protocols
// receive for the same label. Each test starts its receivers, writes a configuration that names
// them, starts the server, prints and then compares; networkPrinter turns the settings of a raw
// TCP printer into those of another protocol. Where a test has a network namespace, the server,
// the printers and the client's requests must be inside it, because its loopback is not the one
// outside. Receivers finish in their own time, so the checks wait with a deadline.
model::PrinterConfig networkPrinter(const std::string& id, const std::string& kind, const std::string& uri,
                                    const std::string& queue = {}) {
    model::PrinterConfig p = rawTCPPrinter(id, uri);
    p.networkType = kind;
    p.networkQueue = queue;
    return p;
}

// A child process stopped when the test ends.
using Child = test::TestChild;

// A failed start is reported here with the child's error, and the child is returned all the same.
// The caller has to keep it in a variable for as long as the process is needed.
Child start(const std::vector<std::string>& argv) {
    Child child(argv);
    EXPECT_TRUE(child.started()) << child.error();
    return child;
}

// Whether something accepts connections on the calling thread's loopback.
bool waitForListener(std::uint16_t port, std::chrono::milliseconds within = 15s) {
    // The steady clock is not moved by changes of the system time, so the deadline holds.
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        // A new socket for each try, since a socket is not reliably usable again after a failed
        // connect.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok) return true;
        // A refused connection on loopback comes back at once, so this pause sets the pace of the
        // tries.
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The one file a printer's spool folder holds, once it has come.
std::string spooledJob(const fs::path& folder) {
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < until) {
        // Searched with subfolders, so it does not matter where below the spool folder the printer
        // puts its file.
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) return readAll(e.path());
        std::this_thread::sleep_for(100ms);
    }
    // An empty string after 15 seconds, which cannot equal the job it is compared with.
    return {};
}

// Must run where the server's loopback is reachable: inside the namespace if the server was
// started in one.
Reply printPDF(std::uint16_t serverPort, const std::string& printerID) {
    return readReply(postIPP("127.0.0.1", serverPort, "/ipp/print/" + printerID,
                             ippRequest(ipp::operation::printJob, 1, {}, labelPDF())));
}

// A raw printer listening on every address of the namespace it is made in.
class AnyAddressPrinter {
public:
    // A socket belongs to the network namespace of the thread that makes it, so this has to be
    // constructed inside the namespace. The thread starts last, when the descriptor and the port
    // are set.
    AnyAddressPrinter() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Left at zero, the address means every interface and the port lets the kernel choose a
        // free one, which getsockname reads back.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 8);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                // Waiting at most 100 ms at a time lets the thread notice `stop_`; a plain accept
                // could block for ever when no one connects.
                if (::poll(&p, 1, 100) <= 0) continue;
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                // A raw TCP job has no length or end mark: it is whatever arrives until the sender
                // closes.
                std::string bytes;
                char buf[65536];
                ssize_t n;
                while ((n = ::recv(c, buf, sizeof buf, 0)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
                ::close(c);
                if (bytes.empty()) continue; // a reachability probe
                std::lock_guard lock(mutex_);
                jobs_.push_back(std::move(bytes));
                cv_.notify_all();
            }
        });
    }
    // The thread must have ended before the descriptor is closed, or it could go on polling a
    // number that has been given to another file.
    ~AnyAddressPrinter() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    // Gives a copy of what has come after at most 30 seconds. That may be fewer than `count`, so
    // callers check the size.
    std::vector<std::string> waitForJobs(std::size_t count) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, 30s, [&] { return jobs_.size() >= count; });
        return jobs_;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> jobs_;
};

TEST(NetworkDeliveryRoad, ippAndIppsPrintersReceiveTheJobsBytesInTheirSpool) {
    test::MDNSNamespace ns;
    ns.setUp("ipp");
    // A skip or a fatal failure inside setUp leaves only setUp itself; without this check the test
    // would go on without its namespace.
    if (IsSkipped() || HasFatalFailure()) return;
    test::TempHome home;
    test::TempDir dir;
    const auto certs = testsupport::makeTestCertificates(dir.path() / "certs");
    if (HasFatalFailure()) return;
    testsupport::TrustOnly trust(certs.authority); // the server inherits it
    const fs::path plainSpool = dir.path() / "plain", secureSpool = dir.path() / "secure";
    fs::create_directories(plainSpool);
    fs::create_directories(secureSpool);

    std::uint16_t plainPort = 0, securePort = 0;
    std::unique_ptr<AnyAddressPrinter> reference;
    ASSERT_TRUE(ns.runInside([&] {
        // ippeveprinter binds its ports itself; in this network namespace of
        // the test's own nobody else takes them meanwhile. Picked together,
        // so the two differ.
        const testsupport::LoopbackPort plain, secure;
        // The numbers alone leave the lambda. The two LoopbackPort objects end with it, before
        // ippeveprinter binds the same ports.
        plainPort = plain.port();
        securePort = secure.port();
        reference = std::make_unique<AnyAddressPrinter>();
    }));
    // Starts one ippeveprinter inside the namespace. -d and -k make it keep the documents in
    // `spool`, where spooledJob looks for them, and -f sets the formats it accepts.
    const auto eve = [&](std::uint16_t port, const fs::path& spool, std::vector<std::string> extra) {
        std::vector<std::string> argv = {"ippeveprinter", "-n", "localhost", "-p", std::to_string(port), "-r", "off",
                                         "-d", spool.string(), "-k", "-f",
                                         "application/octet-stream,application/postscript"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back("Brevanto Test " + std::to_string(port));
        return start(ns.inside(argv));
    };
    Child plain = eve(plainPort, plainSpool, {});
    // -K names the folder with the printer's key and certificate, which the ipps address needs.
    Child secure = eve(securePort, secureSpool, {"-K", certs.signedKeys.string()});
    bool listening = false;
    // The probe uses the calling thread's loopback, so it has to run inside the namespace as well.
    ns.runInside([&] { listening = waitForListener(plainPort) && waitForListener(securePort); });
    ASSERT_TRUE(listening) << "ippeveprinter did not start";

    // Apart from their connection the three have the same settings, so their jobs must be equal
    // byte for byte. One IPP address comes without a path, the other names /ipp/print.
    std::vector<model::PrinterConfig> printers = {
        rawTCPPrinter("raw", "127.0.0.1:" + std::to_string(reference->port())),
        networkPrinter("plain", "Internet Printing Protocol - IPP", "ipp://localhost:" + std::to_string(plainPort)),
        networkPrinter("secure", "Internet Printing Protocol - IPP",
                       "ipps://localhost:" + std::to_string(securePort) + "/ipp/print")};
    // ippeveprinter keeps an application/octet-stream document only when its
    // first bytes name a type it knows, so every job starts with a line it
    // reads as PostScript; a ZPL printer ignores text outside ^XA…^XZ.
    for (auto& p : printers) p.actions = {customCommand("%!brevanto\n", "before")};
    writeConfiguration(printers);
    RunningServer server(SERVER_PATH, ns.name());
    ASSERT_GT(server.port(), 0) << server.output();
    for (const char* id : {"raw", "plain", "secure"}) {
        SCOPED_TRACE(id);
        Reply reply;
        ns.runInside([&] { reply = printPDF(static_cast<std::uint16_t>(server.port()), id); });
        EXPECT_EQ(reply.jobState(), 9) << server.output();
    }
    // One job is expected because just one of the three ids leads to this printer; it is the
    // reference for the other two.
    const auto sent = reference->waitForJobs(1);
    ASSERT_EQ(sent.size(), 1u);
    // The custom command has to be the very first bytes, ahead of the label's ^XA, or
    // ippeveprinter would not recognise the document.
    EXPECT_TRUE(sent[0].starts_with("%!brevanto\n")) << sent[0].substr(0, 40);
    EXPECT_NE(sent[0].find("^XA"), std::string::npos);
    EXPECT_EQ(spooledJob(plainSpool), sent[0]);
    EXPECT_EQ(spooledJob(secureSpool), sent[0]);
    // Equal bytes do not tell which way they came; the log line shows that IPP was used.
    EXPECT_NE(server.output().find("bytes by IPP"), std::string::npos) << server.output();
    ns.runInside([&] { reference.reset(); });
}

// cups-lpd as inetd runs it: one process per connection, the connection as
// its standard input and output.
class CupsLPDGateway {
public:
    // Serves one connection at a time, as the thread waits for each cups-lpd to end before it
    // accepts again.
    CupsLPDGateway() {
        port_.listen(8);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{port_.fd(), POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0) continue;
                const int c = ::accept4(port_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                const pid_t pid = ::fork();
                // The copies on standard input and output stay open across exec, while `c` itself
                // is closed by its close-on-exec flag.
                if (pid == 0) {
                    ::dup2(c, STDIN_FILENO);
                    ::dup2(c, STDOUT_FILENO);
                    ::execl(cupsLPD, cupsLPD, "-o", "document-format=application/octet-stream",
                            static_cast<char*>(nullptr));
                    // Reached only when exec failed. _exit ends the child without running the exit
                    // handlers and buffer flushes it inherited from the test process.
                    _exit(127);
                }
                ::close(c);
                // Collects the child so that no zombie stays. The parent's copy of the connection
                // is closed by then, so the sender sees the end of it when cups-lpd exits.
                if (pid > 0) {
                    int status = 0;
                    ::waitpid(pid, &status, 0);
                }
            }
        });
    }
    // The loop sees `stop_` within 100 ms, or once a running cups-lpd has ended. The port is a
    // member and goes after the thread has been joined.
    ~CupsLPDGateway() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t port() const { return port_.port(); }
    static constexpr const char* cupsLPD = "/usr/lib/cups/daemon/cups-lpd";

private:
    testsupport::LoopbackPort port_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(NetworkDeliveryRoad, cupsdRawQueueReceivesTheJobOverIPPAndThroughCupsLPD) {
    if (!cupsdRunning()) GTEST_SKIP() << "cupsd is not running (scripts/services starts it)";
    if (::access(CupsLPDGateway::cupsLPD, X_OK) != 0) GTEST_SKIP() << "cups-lpd is missing";
    test::TempHome home;
    LoopbackPrinter device;
    // The process id keeps test runs at the same time from sharing a queue.
    const std::string queue = "Brv-Net-" + std::to_string(::getpid());
    // Declared before the queue is added, so its destructor removes the queue even when an
    // assertion leaves the test early.
    struct RemoveQueue {
        std::string name;
        ~RemoveQueue() { process::run({"lpadmin", "-x", name}, limit(30s)); }
    } removeQueue{queue};
    // A raw queue passes the data on unfiltered, which is why its bytes can be compared at all. -E
    // enables the queue and lets it accept jobs.
    auto added = process::run({"lpadmin", "-p", queue, "-E", "-v", "socket://" + device.address(), "-m", "raw"},
                              limit(60s));
    ASSERT_TRUE(added && added->succeeded()) << (added ? added->errorOutput : added.error().message);
    CupsLPDGateway gateway;

    // All three end at the same device: directly, through cupsd's queue by IPP, and through
    // cups-lpd into that same queue. IPP names the queue by its path, LPD by its plain name.
    writeConfiguration({rawTCPPrinter("raw", device.address()),
                        networkPrinter("cups-ipp", "Internet Printing Protocol - IPP", "ipp://localhost:631",
                                       "/printers/" + queue),
                        networkPrinter("cups-lpd", "Line Printer Daemon - LPR/LPD",
                                       "lpd://127.0.0.1:" + std::to_string(gateway.port()), queue)});
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();
    // The order matters: the direct job goes first and so arrives as jobs[0], the one the others
    // are compared with.
    for (const char* id : {"raw", "cups-ipp", "cups-lpd"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(printPDF(static_cast<std::uint16_t>(server.port()), id).jobState(), 9) << server.output();
    }
    // cupsd sends its jobs on by itself after taking them, so a completed reply does not yet mean
    // that the device has the bytes.
    ASSERT_TRUE(device.waitForJobs(3, 60s)) << server.output();
    const auto jobs = device.jobs();
    EXPECT_NE(jobs[0].find("^XA"), std::string::npos);
    EXPECT_EQ(jobs[1], jobs[0]);
    EXPECT_EQ(jobs[2], jobs[0]);
    const std::string log = server.output();
    EXPECT_NE(log.find("bytes by IPP"), std::string::npos) << log;
    EXPECT_NE(log.find("bytes to queue “" + queue + "”"), std::string::npos) << log;
}

TEST(NetworkDeliveryRoad, aBonjourPrinterFoundByNameIsReachableAndPrints) {
    test::MDNSNamespace ns;
    ns.setUp("bjr");
    if (IsSkipped() || HasFatalFailure()) return;
    test::TempHome home;
    std::unique_ptr<AnyAddressPrinter> printer;
    ASSERT_TRUE(ns.runInside([&] { printer = std::make_unique<AnyAddressPrinter>(); }));
    const std::string name = "Dock Labels " + std::to_string(::getpid());
    // The service type is the one DNS-SD uses for raw TCP printing, so the job arrives here as
    // plain bytes.
    Child publisher = start(ns.inside({"avahi-publish", "-s", name, "_pdl-datastream._tcp", std::to_string(printer->port())}));
    // Avahi probes the name before it answers for it.
    bool announced = false;
    // Up to 50 tries with pauses of 200 ms. Going on before the name can be resolved would make
    // the server see the printer as offline.
    for (int i = 0; i < 50 && !announced; ++i) {
        announced = dnssd::resolveService(name, "_pdl-datastream._tcp.", "local.", 2s).has_value();
        if (!announced) std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(announced);

    model::PrinterConfig bonjour = rawTCPPrinter("dock", "");
    bonjour.connectionType = "Bonjour";
    bonjour.networkType.clear();
    // %20 stands for a space, so the host part decodes to the very name published above, process
    // id included.
    bonjour.deviceURI = "bonjour://Dock%20Labels%20" + std::to_string(::getpid()) + "?uuid=1234";
    // The same settings with a name that nobody publishes; the difference in printer-state can
    // then come only from the lookup.
    model::PrinterConfig missing = bonjour;
    missing.id = "gone";
    missing.deviceURI = "bonjour://Nobody%20Here?uuid=1";
    writeConfiguration({bonjour, missing});
    RunningServer server(SERVER_PATH, ns.name());
    ASSERT_GT(server.port(), 0) << server.output();
    const auto port = static_cast<std::uint16_t>(server.port());

    // Filled inside the namespace, where the server can be reached, and checked outside the
    // lambda.
    Reply state, printed, absent;
    ns.runInside([&] {
        state = readReply(postIPP("127.0.0.1", port, "/ipp/print/dock", ippRequest(ipp::operation::getPrinterAttributes, 1)));
        printed = printPDF(port, "dock");
        absent = readReply(postIPP("127.0.0.1", port, "/ipp/print/gone", ippRequest(ipp::operation::getPrinterAttributes, 2)));
    });
    // printer-state 3 is IPP's idle and 5, expected for the missing printer below, is stopped.
    EXPECT_EQ(ipp::integerAttribute(state.attributes, "printer-state"), 3) << "idle, not offline";
    EXPECT_EQ(printed.jobState(), 9) << server.output();
    const auto jobs = printer->waitForJobs(1);
    // Connections that bring no bytes are not counted by the printer, so a check whether it can be
    // reached does not add to the one job.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(jobs[0].find("^XA"), std::string::npos);
    EXPECT_EQ(ipp::integerAttribute(absent.attributes, "printer-state"), 5) << "a name nobody announces is offline";
    ns.runInside([&] { printer.reset(); });
}

} // namespace
} // namespace brevanto::server
