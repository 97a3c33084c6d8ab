// The whole print road as a client sees it: a Print-Job of a one-page
// 4 × 6 inch shipping label, posted over loopback HTTP to the IPP listener
// (the program's handler and operation table), converted to ZPL, written by
// a RawToFile printer, archived, and answered. Latency is request to reply.
// The road waits 0.2 s after taking each job before working on it; that wait
// is most of a job's latency, so the same road without it is measured too.
// Several clients at once (one connection each) give jobs per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "BrevantoPrintServer/ipp/IPPHandler.h"
#include "BrevantoPrintServer/ipp/ServerStartup.h"
#include "BrevantoPrintServer/road/PrintRoad.h"
#include "bench/support/IPPClient.h"
#include "platform/files/Files.h"
#include "platform/log/SystemLog.h"
#include "platform/net/EventLoopGroup.h"
#include "platform/net/HTTPServer.h"
#include "platform/pdf/tests/PDFFixtures.h"

using namespace brevanto;
namespace fs = std::filesystem;

namespace {

// One server over a temporary home; lives for the whole run.
class Bench {
public:
    explicit Bench(std::chrono::milliseconds settleWait) {
        char pattern[] = "/tmp/brevanto-print-road-XXXXXX";
        root_ = ::mkdtemp(pattern);
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / ".local/share").c_str(), 1);
        log::setSystemLogSink([](std::string_view, std::string_view, std::string_view) {});

        config_ = std::make_unique<model::ConfigStore>(std::vector<std::string>{"Brevanto", "BrevantoPrintColour"},
                                                       "printers.json");
        const model::PrinterConfig printer = benchsupport::zplFolderPrinter("bench", root_ / "out");
        (void)config_->setPrinters({printer});
        jobs_ = std::move(*server::JobStore::create(root_ / "IPPJobs"));
        history_ = std::make_unique<server::JobHistoryStore>(config_->directory());

        server::PrintRoadDependencies d = server::serverDependencies(*jobs_, state_, *config_);
        d.historyStore = history_.get();
        d.settleWait = settleWait;
        road_ = std::make_unique<server::PrintRoad>(std::move(d), pending_);

        group_ = std::make_unique<net::EventLoopGroup>(net::EventLoopGroup::onlineProcessorCount());
        workers_ = std::make_unique<dispatch::WorkerPool>("ipp.job", net::EventLoopGroup::onlineProcessorCount());
        auto operations = std::make_shared<ipp::IPPOperations>();
        server::registerPrintRoadOperations(*operations, *road_);
        auto context = std::make_shared<ipp::IPPServiceContext>();
        context->defaultPrinter = ipp::fallbackPrinter();
        context->configStore = config_.get();
        context->operations = operations;
        context->jobWorkers = workers_.get();
        net::HTTPServerOptions o;
        o.host = "127.0.0.1";
        o.makeHandler = ipp::makeIPPHandlerFactory(context);
        server_ = std::move(*net::HTTPServer::bind(*group_, std::move(o)));
        context->port = server_->port();
        server_->start();

        request_ = benchsupport::printJobRequest("bench", pdf::fixtures::shippingLabelPDF());
    }

    ~Bench() {
        server_.reset();
        workers_.reset();
        group_->shutdownGracefully();
        road_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::uint16_t port() const { return server_->port(); }
    const std::string& request() const { return request_; }

private:
    fs::path root_;
    std::unique_ptr<model::ConfigStore> config_;
    std::unique_ptr<server::JobStore> jobs_;
    server::PrinterState state_;
    std::unique_ptr<server::JobHistoryStore> history_;
    server::PendingJobs pending_;
    std::unique_ptr<server::PrintRoad> road_;
    std::unique_ptr<net::EventLoopGroup> group_;
    std::unique_ptr<dispatch::WorkerPool> workers_;
    std::unique_ptr<net::HTTPServer> server_;
    std::string request_;
};

Bench& bench(bool withWait) {
    // Each benchmark gets its own server; the environment points at the last
    // one made, which is the only one printing at the time.
    static std::mutex mutex;
    static std::unique_ptr<Bench> benches[2];
    std::lock_guard lock(mutex);
    auto& b = benches[withWait ? 1 : 0];
    if (!b) b = std::make_unique<Bench>(withWait ? std::chrono::milliseconds(200) : std::chrono::milliseconds(0));
    return *b;
}

void runJobs(benchmark::State& state, bool withWait) {
    Bench& b = bench(withWait);
    benchsupport::IPPClient client(b.port());
    for (auto _ : state) {
        const int jobState = client.printJob(b.request());
        if (jobState != 9) {
            state.SkipWithError("the job did not complete");
            break;
        }
    }
    state.counters["jobs/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_PrintJob(benchmark::State& state) { runJobs(state, true); }
void BM_PrintJobWithoutSettleWait(benchmark::State& state) { runJobs(state, false); }

// With several threads, each is one client on its own connection; jobs/s is
// their sum (real time).
BENCHMARK(BM_PrintJob)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0)->ThreadRange(1, 16);
BENCHMARK(BM_PrintJobWithoutSettleWait)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0)->ThreadRange(1, 16);

} // namespace
