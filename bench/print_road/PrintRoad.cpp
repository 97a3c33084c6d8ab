// The whole print road as a client sees it: a Print-Job of a one-page
// 4 × 6 inch shipping label, posted over loopback HTTP to the IPP listener
// (the program's handler and operation table), converted to ZPL, written by
// a RawToFile printer, archived, and answered. Latency is request to reply.
// The road waits 0.2 s after taking each job before working on it; that wait
// is most of a job's latency, so the same road without it is measured too.
// Several clients at once (one connection each) give jobs per second.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "BrevantoPrintServer/ipp/IPPHandler.h"
#include "BrevantoPrintServer/ipp/IPPWriter.h"
#include "BrevantoPrintServer/ipp/ServerStartup.h"
#include "BrevantoPrintServer/road/PrintRoad.h"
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
        model::PrinterConfig printer;
        printer.id = "bench";
        printer.name = "Bench Labels";
        printer.connectionType = "RawToFile";
        printer.deviceURI = (root_ / "out").string();
        printer.language = "ZPL";
        printer.resolution = {203, 203};
        (void)config_->setPrinters({printer});
        jobs_ = std::move(*server::JobStore::create(root_ / "IPPJobs"));
        history_ = std::make_unique<server::JobHistoryStore>(config_->directory());

        server::PrintRoadDependencies d = server::serverDependencies(*jobs_, state_, *config_);
        d.historyStore = history_.get();
        d.settleWait = settleWait;
        road_ = std::make_unique<server::PrintRoad>(std::move(d), pending_);

        group_ = std::make_unique<net::EventLoopGroup>(net::EventLoopGroup::onlineProcessorCount());
        auto operations = std::make_shared<ipp::IPPOperations>();
        server::registerPrintRoadOperations(*operations, *road_);
        auto context = std::make_shared<ipp::IPPServiceContext>();
        context->defaultPrinter = ipp::fallbackPrinter();
        context->configStore = config_.get();
        context->operations = operations;
        net::HTTPServerOptions o;
        o.host = "127.0.0.1";
        o.makeHandler = ipp::makeIPPHandlerFactory(context);
        server_ = std::move(*net::HTTPServer::bind(*group_, std::move(o)));
        context->port = server_->port();
        server_->start();

        ipp::IPPWriter w;
        w.appendTag(2);
        w.appendTag(0);
        w.appendUInt16(ipp::operation::printJob);
        w.appendInt32(1);
        w.appendTag(ipp::Tag::operationAttributes);
        w.appendText(ipp::Tag::charset, "attributes-charset", "utf-8");
        w.appendText(ipp::Tag::naturalLanguage, "attributes-natural-language", "en");
        w.appendText(ipp::Tag::uri, "printer-uri", "ipp://localhost/ipp/print/bench");
        w.appendText(ipp::Tag::mimeMediaType, "document-format", "application/pdf");
        w.appendTag(ipp::Tag::endOfAttributes);
        const std::string body = w.take() + pdf::fixtures::shippingLabelPDF();
        request_ = "POST /ipp/print/bench HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/ipp\r\n"
                   "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    ~Bench() {
        server_.reset();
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

// One keep-alive connection: each call sends the request and reads one reply.
class Client {
public:
    explicit Client(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The job-state of the reply (9 completed), or -1.
    int printJob(const std::string& request) {
        if (fd_ < 0) return -1;
        std::size_t sent = 0;
        while (sent < request.size()) {
            const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return -1;
            sent += static_cast<std::size_t>(n);
        }
        std::string reply;
        char buf[8192];
        std::size_t bodyAt = std::string::npos, length = 0;
        while (bodyAt == std::string::npos || reply.size() < bodyAt + length) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) return -1;
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return -1;
            reply.append(buf, static_cast<std::size_t>(n));
            if (bodyAt == std::string::npos) {
                const auto end = reply.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                bodyAt = end + 4;
                const auto cl = reply.find("Content-Length: ");
                if (cl == std::string::npos || cl > end) return -1;
                length = static_cast<std::size_t>(std::atol(reply.c_str() + cl + 16));
            }
        }
        const std::string body = reply.substr(bodyAt, length);
        const auto at = body.find("job-state");
        // name, then 2-byte length 4, then the value
        if (at == std::string::npos || at + 9 + 6 > body.size()) return -1;
        return static_cast<unsigned char>(body[at + 9 + 5]);
    }

private:
    int fd_ = -1;
};

void runJobs(benchmark::State& state, bool withWait) {
    Bench& b = bench(withWait);
    Client client(b.port());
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
BENCHMARK(BM_PrintJob)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0)->ThreadRange(1, 8);
BENCHMARK(BM_PrintJobWithoutSettleWait)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0)->ThreadRange(1, 8);

} // namespace
