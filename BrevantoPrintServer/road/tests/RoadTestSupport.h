#pragma once
// What the road's tests share: a fresh home with its own stores, a label
// PDF, IPP requests and replies, a loopback "printer" that collects what it
// is sent, the road served in-process over a real listener, and the log.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BrevantoPrintServer/delivery/JobActionLog.h"
#include "BrevantoPrintServer/delivery/tests/DeliveryTestSupport.h"
#include "BrevantoPrintServer/delivery/JobRecords.h"
#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintServer/ipp/IPPHandler.h"
#include "BrevantoPrintServer/ipp/IPPWriter.h"
#include "BrevantoPrintServer/ipp/ServerStartup.h"
#include "BrevantoPrintServer/jobs/JobStore.h"
#include "BrevantoPrintServer/jobs/PrinterOperations.h"
#include "BrevantoPrintServer/jobs/PrinterState.h"
#include "BrevantoPrintServer/road/PrintRoad.h"
#include "platform/log/tests/LogCapture.h"
#include "platform/net/EventLoopGroup.h"
#include "platform/net/HTTPServer.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/pdf/tests/ReleaseLibraryCaches.h"
#include "platform/testing/TempHome.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/PrinterConfigDocument.h"

namespace brevanto::server::roadtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using JobState = JobStore::Job::State;

// A one-page 4 × 6 in label: a few lines of text and a bar pattern.
inline std::string labelPDF() {
    return pdf::fixtures::makePDF({pdf::fixtures::PageSpec{288, 432, [](cairo_t* cr, int) {
        pdf::fixtures::drawLines(cr, {"SHIP TO", "Brevanto Test Warehouse", "Dock 4"}, 14);
        pdf::fixtures::drawBars(cr, 30, 200, 80, {3, 2, 1, 2, 3, 1, 1, 3, 2, 2, 1, 3, 3, 1, 2});
    }}});
}

using test::LogCapture;

// Polls `condition` every 50 ms until it holds, for at most `limit`.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// A raw TCP printer on loopback: every connection's bytes, until it closes.
class LoopbackPrinter {
public:
    struct Deferred {};
    static constexpr Deferred deferred{};

    LoopbackPrinter() { startListening(); }
    // Bound, but refusing every connection until startListening().
    explicit LoopbackPrinter(Deferred) {}
    ~LoopbackPrinter() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    void startListening() {
        socket_.listen(16);
        thread_ = std::thread([this] { serve(); });
    }
    std::uint16_t port() const { return socket_.port(); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }

    // The jobs received so far (one per closed connection).
    std::vector<std::string> jobs() const {
        std::lock_guard lock(mutex_);
        return jobs_;
    }
    // When the first byte of each of those jobs arrived.
    std::vector<std::chrono::steady_clock::time_point> firstBytes() const {
        std::lock_guard lock(mutex_);
        return firstBytes_;
    }
    // Waits until `count` jobs have arrived.
    bool waitForJobs(std::size_t count, std::chrono::milliseconds limit = 30s) const {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return jobs_.size() >= count; });
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{socket_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int c = ::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string bytes;
            std::chrono::steady_clock::time_point first{};
            char buf[65536];
            while (true) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 10000) <= 0) break;
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                if (bytes.empty()) first = std::chrono::steady_clock::now();
                bytes.append(buf, static_cast<std::size_t>(n));
            }
            ::close(c);
            // A reachability probe connects and sends nothing.
            if (bytes.empty()) continue;
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(bytes));
            firstBytes_.push_back(first);
            cv_.notify_all();
        }
    }

    testsupport::LoopbackPort socket_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<std::string> jobs_;
    std::vector<std::chrono::steady_clock::time_point> firstBytes_;
};

// A loopback address that refuses every connection while it lives.
class RefusingPrinter {
public:
    std::string address() const { return "127.0.0.1:" + std::to_string(socket_.port()); }

private:
    testsupport::LoopbackPort socket_;
};

inline model::PrinterConfig fileZPLPrinter(const std::string& id, const fs::path& folder) {
    model::PrinterConfig p;
    p.id = id;
    p.name = "Warehouse Labels";
    p.connectionType = "RawToFile";
    p.deviceURI = folder.string();
    p.language = "ZPL";
    p.resolution = {203, 203};
    return p;
}

// A printer that saves its jobs as PDFs into `folder`.
inline model::PrinterConfig pdfPrinter(const std::string& id, const std::string& name, const fs::path& folder) {
    model::PrinterConfig p = ipp::fallbackPrinter();
    p.id = id;
    p.name = name;
    p.pdfSavePath = folder.string();
    return p;
}

inline model::PrinterConfig rawTCPPrinter(const std::string& id, const std::string& address) {
    model::PrinterConfig p;
    p.id = id;
    p.name = "Dock Printer";
    p.connectionType = "Network";
    p.networkType = "HP JetDirect - Socket";
    p.deviceURI = address;
    p.language = "ZPL";
    return p;
}

inline model::PrintActionConfig customCommand(const std::string& command, const std::string& timing,
                                              std::int64_t order = 0) {
    model::PrintActionConfig a;
    a.name = "command " + timing;
    a.type = "customCommand";
    a.parameters["command"] = command;
    a.timing = timing;
    a.order = order;
    return a;
}

inline std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string readAll(const fs::path& path) {
    auto r = files::readFile(path);
    return r ? *r : std::string();
}

// The stores of one server in a fresh home: configuration (with the held
// jobs), the job store's spool folder, the history, the printer state.
struct RoadWorld {
    test::TempHome home;
    test::TempDir spool;
    model::ConfigStore config{{"Brevanto", "BrevantoPrintColour"}, "printers.json"};
    std::unique_ptr<JobStore> jobs = *JobStore::create(spool.path() / "IPPJobs");
    PrinterState state;
    JobHistoryStore history{config.directory()};
    JobActionLog actionLog;
    LastDeliveryErrors errors;
    PendingJobs pending;

    void savePrinters(std::vector<model::PrinterConfig> printers) {
        ASSERT_TRUE(config.setPrinters(std::move(printers)));
    }

    PrintRoadDependencies dependencies() {
        PrintRoadDependencies d;
        d.jobStore = jobs.get();
        d.printerState = &state;
        d.configStore = &config;
        d.historyStore = &history;
        d.actionLog = &actionLog;
        d.deliveryErrors = &errors;
        d.delivery.sleep = [](Seconds) {}; // retries without their waits
        return d;
    }
};

// Builds one IPP request: the operation group with charset, language and
// printer-uri, then what `attributes` adds, the end tag and the document.
inline std::string ippRequest(std::uint16_t operation, std::int32_t requestID,
                              const std::function<void(ipp::IPPWriter&)>& attributes = {},
                              const std::string& document = {}) {
    ipp::IPPWriter w;
    w.appendTag(2);
    w.appendTag(0);
    w.appendUInt16(operation);
    w.appendInt32(requestID);
    w.appendTag(ipp::Tag::operationAttributes);
    w.appendText(ipp::Tag::charset, "attributes-charset", "utf-8");
    w.appendText(ipp::Tag::naturalLanguage, "attributes-natural-language", "en");
    w.appendText(ipp::Tag::uri, "printer-uri", "ipp://localhost/ipp/print");
    if (attributes) attributes(w);
    w.appendTag(ipp::Tag::endOfAttributes);
    return w.take() + document;
}

// A reply read back: the status is in operationID.
struct Reply {
    std::uint16_t status = 0xFFFF;
    std::int32_t requestID = 0;
    ipp::IPPAttributes attributes;
    std::optional<std::int32_t> jobID() const { return ipp::integerAttribute(attributes, "job-id"); }
    std::optional<std::int32_t> jobState() const { return ipp::integerAttribute(attributes, "job-state"); }
    std::optional<std::string> text(std::string_view name) const {
        for (const auto& a : attributes)
            if (a.name == name) return a.value;
        return std::nullopt;
    }
};

inline Reply readReply(const std::string& body) {
    Reply r;
    auto decoded = ipp::decodeIPPRequest(body);
    if (!decoded) return r;
    r.status = decoded->operationID;
    r.requestID = decoded->requestID;
    r.attributes = decoded->attributes;
    return r;
}

// One HTTP POST on a new connection from the calling thread; the IPP body of
// the answer, or "" when none came.
inline std::string postIPP(const std::string& ipv4, std::uint16_t port, const std::string& path,
                           const std::string& body) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ipv4.c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return {};
    }
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + ipv4 +
                                "\r\nContent-Type: application/ipp\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string all;
    char buf[65536];
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        all.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const auto at = all.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : all.substr(at + 4);
}

// The road served over a real listener in this process, as the program
// serves it (the same operations, the same handler).
class InProcessServer {
public:
    // The world's stores and map unless others are given.
    InProcessServer(RoadWorld& world, std::string host = "127.0.0.1", PrintRoadDependencies dependencies = {},
                    PendingJobs* pending = nullptr) {
        if (!dependencies.jobStore) dependencies = world.dependencies();
        road_ = std::make_unique<PrintRoad>(std::move(dependencies), pending ? *pending : world.pending);
        group_ = std::make_unique<net::EventLoopGroup>(2);
        auto operations = std::make_shared<ipp::IPPOperations>();
        registerPrintRoadOperations(*operations, *road_);
        registerPrinterOperations(*operations, world.state);
        auto context = std::make_shared<ipp::IPPServiceContext>();
        context->defaultPrinter = ipp::fallbackPrinter();
        context->configStore = &world.config;
        context->operations = operations;
        net::HTTPServerOptions o;
        o.host = std::move(host);
        o.makeHandler = ipp::makeIPPHandlerFactory(context);
        auto s = net::HTTPServer::bind(*group_, std::move(o));
        if (!s) return;
        server_ = std::move(*s);
        context->port = server_->port();
        server_->start();
    }
    ~InProcessServer() {
        server_.reset();
        group_->shutdownGracefully();
    }
    std::uint16_t port() const { return server_ ? server_->port() : 0; }
    PrintRoad& road() { return *road_; }

private:
    std::unique_ptr<PrintRoad> road_;
    std::unique_ptr<net::EventLoopGroup> group_;
    std::unique_ptr<net::HTTPServer> server_;
};

} // namespace brevanto::server::roadtest
