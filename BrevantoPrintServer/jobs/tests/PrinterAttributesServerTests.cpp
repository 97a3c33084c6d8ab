// The printer group as real clients read it from the running server: CUPS's
// ipptool conformance test, and cupsd creating a driverless queue from it.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/files/Files.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"
#include "shared-model/PrinterConfigDocument.h"

namespace brevanto::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The server program on a port of the system's choosing, stopped with SIGTERM.
class RunningServer {
public:
    explicit RunningServer() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDERR_FILENO);
            ::execl(SERVER_PATH, SERVER_PATH, "--port", "0", "--log-stderr", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        errFd_ = fds[0];
        // The banner names the port; the rest of the output is drained so the
        // server never blocks on a full pipe.
        std::string seen;
        char buf[4096];
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::read(errFd_, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<std::size_t>(n));
            const auto at = seen.find("ipp://localhost:");
            if (at != std::string::npos) {
                const auto end = seen.find("/ipp/print", at);
                if (end != std::string::npos) port_ = std::stoi(seen.substr(at + 16, end - at - 16));
            }
        }
        output_ = seen;
        drainer_ = std::thread([this] {
            char b[4096];
            while (::read(errFd_, b, sizeof b) > 0) {
            }
        });
    }
    ~RunningServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (drainer_.joinable()) drainer_.join();
        if (errFd_ >= 0) ::close(errFd_);
    }
    int port() const { return port_; }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int errFd_ = -1;
    int port_ = 0;
    std::string output_;
    std::thread drainer_;
};

model::PrinterConfig labelPrinter(const std::string& id) {
    model::PrinterConfig p;
    p.id = id;
    p.name = "Shipping Labels";
    p.connectionType = "PDF";
    p.sizes = {model::LabelSizeConfig{"a", "4 x 6", 10160, 15240}, model::LabelSizeConfig{"b", "62 x 29", 6200, 2900}};
    return p;
}

void writeConfiguration(const std::vector<model::PrinterConfig>& printers) {
    model::PrinterConfigDocument doc;
    doc.printers = printers;
    ASSERT_TRUE(files::createDirectories(files::configurationDirectory()));
    ASSERT_TRUE(files::atomicWrite(files::configurationDirectory() / "printers.json", doc.encode()));
}

std::string printerURI(int port, const std::string& id) {
    return "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print/" + id;
}

process::RunOptions limit(std::chrono::milliseconds time);

TEST(PrinterAttributesServer, ipptoolPassesTheGetPrinterAttributesTest) {
    test::TempHome home;
    writeConfiguration({labelPrinter("label-ipptool")});
    RunningServer server;
    ASSERT_GT(server.port(), 0) << server.output();

    auto run = process::run({"ipptool", "-T", "20", "-tv", printerURI(server.port(), "label-ipptool"),
                             "/usr/share/cups/ipptool/get-printer-attributes.test"},
                            limit(60s));
    ASSERT_TRUE(run.has_value()) << run.error().message;
    EXPECT_TRUE(run->succeeded()) << run->output << run->errorOutput;
    EXPECT_NE(run->output.find("[PASS]"), std::string::npos) << run->output;
    EXPECT_NE(run->output.find("printer-name (nameWithoutLanguage) = Shipping Labels"), std::string::npos)
        << run->output;
    EXPECT_NE(run->output.find("media-supported (1setOf keyword) = om_w288h432_101.60x152.40mm,om_w176h82_62x29mm"),
              std::string::npos)
        << run->output;
}

process::RunOptions limit(std::chrono::milliseconds time) {
    process::RunOptions o;
    o.timeLimit = time;
    return o;
}

bool cupsdRunning() {
    auto run = process::run({"lpstat", "-r"}, limit(10s));
    return run && run->succeeded() && run->output.find("scheduler is running") != std::string::npos;
}

TEST(PrinterAttributesServer, cupsdMakesADriverlessQueueWithThePrintersMedia) {
    if (!cupsdRunning()) GTEST_SKIP() << "cupsd is not running (scripts/services starts it)";
    test::TempHome home;
    writeConfiguration({labelPrinter("label-cups")});
    RunningServer server;
    ASSERT_GT(server.port(), 0) << server.output();

    // A queue name of its own, so parallel runs do not meet.
    const std::string queue = "Label-" + std::to_string(::getpid());
    const std::string uri = "ipp://localhost:" + std::to_string(server.port()) + "/ipp/print/label-cups";
    auto added = process::run({"lpadmin", "-p", queue, "-E", "-v", uri, "-m", "everywhere"}, limit(90s));
    ASSERT_TRUE(added.has_value());
    EXPECT_TRUE(added->succeeded()) << added->output << added->errorOutput;

    // cupsd writes the queue's PPD from our attributes in the background, a
    // moment after lpadmin returns: ask until it is there.
    std::expected<process::RunResult, process::SpawnError> options;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do {
        options = process::run({"lpoptions", "-p", queue, "-l"}, limit(30s));
        if (options && options->succeeded() && !options->output.empty()) break;
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    process::run({"lpadmin", "-x", queue}, limit(30s));
    ASSERT_TRUE(options.has_value());
    ASSERT_TRUE(options->succeeded()) << options->errorOutput;
    // The media of the printer's two sizes (no margins, so CUPS calls them borderless).
    const auto line = options->output.substr(0, options->output.find('\n'));
    EXPECT_TRUE(line.starts_with("PageSize/Media Size:")) << options->output;
    EXPECT_NE(line.find("4x6.Borderless"), std::string::npos) << options->output;
    EXPECT_NE(line.find("62x29mm.Borderless"), std::string::npos) << options->output;
}

} // namespace
} // namespace brevanto::server
