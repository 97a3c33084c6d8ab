// Server throughput as a shop sees it: the server program itself, started
// once over a temporary home with one ZPL printer (203 dpi) that writes its
// jobs into a folder, and 1, 4, 8 or 16 clients, each on its own keep-alive
// connection, sending the one-page 4 × 6 inch shipping label PDF as
// Print-Job after Print-Job. Every job takes the whole road: the settle
// wait, conversion, delivery, archive and history. Reports jobs/s (all
// clients together) and the server's CPU per job, its children (the
// resident barcode readers, running or ended) included.
//
//   build/bench/server_throughput/bench_server_throughput
//   BREVANTO_SERVER=/path/to/BrevantoPrintServer bench_server_throughput   (another build)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/IPPClient.h"
#include "platform/files/Files.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "shared-model/PrinterConfigDocument.h"

extern char** environ;

using namespace brevanto;
namespace fs = std::filesystem;

namespace {

// The fields of /proc/PID/stat after the command name (which is in
// parentheses and may hold spaces), from field 3 (the state) on; empty when
// the process is gone.
std::vector<std::string> statFields(const fs::path& stat) {
    std::ifstream in(stat);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) return fields;
    std::istringstream rest(text.substr(close + 2));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// Fields 14 to 17 (utime, stime, cutime, cstime), or the first two alone,
// in seconds.
double cpuOf(const std::vector<std::string>& fields, bool reapedChildren) {
    double ticks = 0;
    for (std::size_t i = 11; i < (reapedChildren ? 15u : 13u) && i < fields.size(); ++i) ticks += std::stod(fields[i]);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// User plus system time of the server, of its reaped children and of the
// children still running (the resident barcode readers, which live as long
// as the server), seconds. A reader that ends in between moves from the
// running to the reaped, so it counts once either way.
double processCPUSeconds(pid_t pid) {
    double seconds = cpuOf(statFields("/proc/" + std::to_string(pid) + "/stat"), true);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto fields = statFields(entry.path() / "stat");
        // Field 4, the parent.
        if (fields.size() > 1 && fields[1] == std::to_string(pid)) seconds += cpuOf(fields, false);
    }
    return seconds;
}

class Server {
public:
    Server() {
        char pattern[] = "/tmp/brevanto-throughput-XXXXXX";
        root_ = ::mkdtemp(pattern);
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / ".local/share").c_str(), 1);

        const model::PrinterConfig printer = benchsupport::zplFolderPrinter("bench", root_ / "out");
        model::PrinterConfigDocument doc;
        doc.printers = {printer};
        (void)files::createDirectories(files::configurationDirectory());
        (void)files::atomicWrite(files::configurationDirectory() / "printers.json", doc.encode());

        const char* program = std::getenv("BREVANTO_SERVER");
        const std::string path = program && *program ? program : SERVER_PATH;
        const fs::path log = root_ / "server.stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> args{path, "--port", "0", "--log-stderr"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            const std::string text = files::readFile(log).value_or("");
            if (const auto at = text.find("ipp://localhost:"); at != std::string::npos &&
                                                                 text.find("/ipp/print\n") != std::string::npos) {
                port_ = static_cast<std::uint16_t>(std::atoi(text.c_str() + at + 16));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        request_ = benchsupport::printJobRequest(printer.id, pdf::fixtures::shippingLabelPDF());
    }

    ~Server() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& request() const { return request_; }

private:
    fs::path root_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string request_;
};

Server& server() {
    static std::unique_ptr<Server> instance;
    static std::once_flag once;
    std::call_once(once, [] { instance = std::make_unique<Server>(); });
    return *instance;
}

std::atomic<std::int64_t> jobsDone{0};

void BM_LabelJobsToOnePrinter(benchmark::State& state) {
    Server& s = server();
    if (s.port() == 0) {
        state.SkipWithError("the server program did not start");
        return;
    }
    benchsupport::IPPClient client(s.port());
    // The first thread reads the server's CPU and the jobs of every client
    // over the measured time (all threads start and stop the loop together).
    double cpuBefore = 0;
    std::int64_t jobsBefore = 0;
    for (auto _ : state) {
        if (state.thread_index() == 0 && cpuBefore == 0) {
            cpuBefore = processCPUSeconds(s.pid());
            jobsBefore = jobsDone.load();
        }
        if (client.printJob(s.request()) != 9) {
            state.SkipWithError("the job did not complete");
            break;
        }
        jobsDone.fetch_add(1);
    }
    state.counters["jobs/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    if (state.thread_index() == 0) {
        const std::int64_t jobs = jobsDone.load() - jobsBefore;
        state.counters["server_cpu_ms/job"] =
            jobs > 0 ? 1000.0 * (processCPUSeconds(s.pid()) - cpuBefore) / static_cast<double>(jobs) : 0.0;
    }
}

// Each thread is one client on its own connection.
BENCHMARK(BM_LabelJobsToOnePrinter)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0)
    ->Threads(1)
    ->Threads(4)
    ->Threads(8)
    ->Threads(16);

} // namespace
