// The print server agent: loads the configuration, binds the one IPP
// listener that all printers share, and serves until it is told to stop.
//
// Options (for tests and foreground runs; the agent itself passes none):
// see `usage` below, which --help prints.
#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintServer/delivery/BonjourLookup.h"
#include "BrevantoPrintServer/delivery/DeviceTransports.h"
#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintServer/history/PrintingLogHook.h"
#include "BrevantoPrintServer/intake/FolderWatcher.h"
#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrintServer/ipp/IPPHandler.h"
#include "BrevantoPrintServer/ipp/ServerStartup.h"
#include "BrevantoPrintServer/jobs/JobStore.h"
#include "BrevantoPrintServer/jobs/PrinterOperations.h"
#include "BrevantoPrintServer/jobs/PrinterState.h"
#include "BrevantoPrintServer/monitor/ServerMonitor.h"
#include "BrevantoPrintServer/road/PrintRoad.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/SystemLog.h"
#include "platform/net/EventLoopGroup.h"
#include "platform/net/HTTPServer.h"
#include "platform/process/Process.h"
#include "platform/text/Numbers.h"
#include "platform/time/Time.h"
#include "shared-model/ConfigStore.h"

#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>
#include <thread>

using namespace brevanto;

namespace {

struct Options {
    int port = ipp::kListenerPort;
    std::size_t maxBodyBytes = std::size_t{512} * 1024 * 1024;
    bool logToStderr = false;
    bool help = false;
};

constexpr std::string_view usage =
    "usage: BrevantoPrintServer [--port N] [--max-body-bytes N] [--log-stderr] [--help]\n"
    "\n"
    "  --port N            the IPP listener's port (default 8632; 0 lets the system\n"
    "                      choose); also BREVANTO_IPP_PORT\n"
    "  --max-body-bytes N  the largest request body taken (default 536870912);\n"
    "                      also BREVANTO_IPP_MAX_BODY_BYTES\n"
    "  --log-stderr        write the log to standard error instead of the system\n"
    "                      log (server.log in the configuration folder is kept too)\n"
    "  --help              print this and exit\n";

std::optional<std::int64_t> parseNumber(std::string_view text, std::int64_t min, std::int64_t max) {
    auto v = numbers::parseInt(text);
    if (!v || *v < min || *v > max) return std::nullopt;
    return v;
}

// nullopt (after a message) on a bad command line.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options o;
    auto setPort = [&](std::string_view text) {
        auto v = parseNumber(text, 0, 65535);
        if (v) o.port = static_cast<int>(*v);
        return v.has_value();
    };
    auto setCap = [&](std::string_view text) {
        auto v = parseNumber(text, 1, std::numeric_limits<std::int64_t>::max());
        if (v) o.maxBodyBytes = static_cast<std::size_t>(*v);
        return v.has_value();
    };
    if (const char* env = std::getenv("BREVANTO_IPP_PORT"); env && *env && !setPort(env)) {
        std::cerr << "BrevantoPrintServer: BREVANTO_IPP_PORT is not a port number: " << env << "\n";
        return std::nullopt;
    }
    if (const char* env = std::getenv("BREVANTO_IPP_MAX_BODY_BYTES"); env && *env && !setCap(env)) {
        std::cerr << "BrevantoPrintServer: BREVANTO_IPP_MAX_BODY_BYTES is not a byte count: " << env << "\n";
        return std::nullopt;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--log-stderr") {
            o.logToStderr = true;
        } else if ((a == "--port" || a == "--max-body-bytes") && i + 1 < argc) {
            const std::string_view v = argv[++i];
            if (!(a == "--port" ? setPort(v) : setCap(v))) {
                std::cerr << "BrevantoPrintServer: bad value for " << a << ": " << v << "\n";
                return std::nullopt;
            }
        } else {
            std::cerr << "BrevantoPrintServer: unknown option " << a << "\n" << usage;
            return std::nullopt;
        }
    }
    return o;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) return 2;
    if (options->help) {
        std::cout << usage;
        return 0;
    }

    // Every job worker has an arena of its own, and by default each freed
    // page bitmap raises the size glibc serves from them: then every worker
    // keeps the bitmaps of its last job for good. A fixed threshold gives
    // every buffer of a megabyte or more a mapping of its own, returned when
    // it is freed; the conversion keeps a few for the next job itself
    // (SparePageBuffers), bounded for the whole process.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);

    if (options->logToStderr) {
        static std::mutex stderrMutex;
        log::setSystemLogSink([](std::string_view, std::string_view, std::string_view message) {
            // One write per line: standard error is unbuffered.
            std::string line(message);
            line += '\n';
            std::lock_guard lock(stderrMutex);
            std::cerr << line;
        });
    }

    // SIGINT and SIGTERM are taken by one thread of our own (below), so
    // every other thread, the event loops included, starts with them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    auto jobStore = server::JobStore::create();
    if (!jobStore) {
        std::cerr << "BrevantoPrintServer: cannot create the job store: " << jobStore.error().message << "\n";
        return 1;
    }
    server::PrinterState printerState;

    net::EventLoopGroup group(net::EventLoopGroup::onlineProcessorCount());
    const double startTime = timefmt::uptimeSeconds();

    server::installPrintingLogHook();
    // A task that throws on a queue or a job worker loses only itself.
    dispatch::setUncaughtWorkHandler([](std::string_view label, std::string_view what) {
        server::serverLog("[Server] work on " + std::string(label) + " failed and was dropped: " + std::string(what));
    });
    // The texts the server records are English, in this edition's words.
    localisation::Translator::configure(localisation::AppLanguage::english, "colour");
    server::Transports::install(
        server::withDeviceTransports(server::withNetworkTransports(server::Transports::current())));

    model::ConfigStore& store = model::ConfigStore::shared();
    const model::PrinterConfigDocument document = store.loadDocument();
    for (const auto& line : ipp::configLoadedLines(document, store.fileURL())) server::serverLog(line);
    ipp::sweepLeftovers(store, {server::JobHistoryStore::shared().reprintFolder(), (*jobStore)->directory(),
                                (*jobStore)->pendingDirectory()});
    // Held jobs keep their IPP ids across restarts: new jobs start above them.
    for (const auto& held : store.heldJobs())
        if (held.ippJobID) (*jobStore)->issueIDsAbove(*held.ippJobID);

    auto context = std::make_shared<ipp::IPPServiceContext>();
    context->port = options->port;
    context->startTime = startTime;
    context->defaultPrinter = document.printers.empty() ? ipp::fallbackPrinter() : document.printers.front();
    context->configStore = &store;
    // The operations that other components provide are registered here,
    // before the listener starts.
    auto operations = std::make_shared<ipp::IPPOperations>();
    // The IPP road and the intake's local road share one set of services.
    const server::PrintRoadDependencies dependencies =
        server::completeDependencies(server::serverDependencies(**jobStore, printerState, store));
    server::PrintRoad road(dependencies);
    // Jobs run here, one per core at a time, while the loops go on serving
    // every other connection. Ended before the group and the road, after
    // its running jobs have finished.
    auto jobWorkers = std::make_unique<dispatch::WorkerPool>("ipp.job", net::EventLoopGroup::onlineProcessorCount());
    context->jobWorkers = jobWorkers.get();
    server::registerPrintRoadOperations(*operations, road);
    // Printer attributes report the printer as the one reachability
    // checker the jobs and the monitor use sees it.
    server::registerPrinterOperations(*operations, printerState, [&road](const model::PrinterConfig& printer) {
        return road.processor().reachability().isReachable(printer);
    });
    context->operations = operations;

    net::HTTPServerOptions listen;
    listen.host = std::string(ipp::kListenerHost);
    listen.port = static_cast<std::uint16_t>(options->port);
    listen.backlog = 256;
    listen.reuseAddress = true;
    listen.maxBodyBytes = options->maxBodyBytes;
    listen.makeHandler = ipp::makeIPPHandlerFactory(context);
    auto listener = net::HTTPServer::bind(group, std::move(listen));
    if (!listener) {
        group.shutdownGracefully();
        std::cerr << "BrevantoPrintServer: cannot listen on " << ipp::kListenerHost << ":" << options->port << ": "
                  << listener.error().message << "\n";
        server::ServerLog::shared().flush();
        return 1;
    }
    std::unique_ptr<net::HTTPServer> server = std::move(*listener);
    // With port 0 the system chose one; the handlers are told the real one
    // before the first connection is accepted.
    context->port = server->port();

    const std::string banner = ipp::listeningBanner(server->port());
    const std::string addresses = ipp::printerAddresses(document, server->port());
    server::serverLog(banner);
    server::serverLog(addresses);
    // Whoever started it in a terminal sees where it listens, whether or
    // not the log comes there too.
    if (!options->logToStderr) std::cout << banner << "\n" << addresses << std::endl;

    // Inbox requests and watched folders, polled every 2 s. Then the server
    // monitor, which first marks the jobs an earlier run left printing as
    // interrupted: both start before connections are taken (they wait in the
    // backlog meanwhile), so a job this run begins is never taken for one
    // the last run left behind. The monitor advertises the shared printers
    // on the port that was bound.
    auto watcher = std::make_unique<server::FolderWatcher>(dependencies);
    watcher->startWatching(server::FolderWatcher::standardInterval);
    server::ServerMonitor::Options monitorOptions;
    monitorOptions.bonjourPort = server->port();
    auto monitor = std::make_unique<server::ServerMonitor>(dependencies, std::move(monitorOptions));
    monitor->start();

    server->start();

    std::thread stopper([&server, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server::serverLog(std::string("Stopping (") + (sig == SIGINT ? "SIGINT" : "SIGTERM") + ")");
        server->close();
    });
    stopper.detach();

    server->waitUntilClosed();
    server.reset();
    // Scripts and other tools of running jobs get a few seconds to end, then
    // are killed: a stop does not wait out their ten minutes.
    process::endRunningChildren(std::chrono::seconds(5));
    // A tick that is printing finishes first.
    monitor.reset();
    watcher.reset();
    jobWorkers.reset(); // so do the jobs that are printing; those still waiting are dropped
    group.shutdownGracefully();
    server::serverLog("Stopped.");
    server::ServerLog::shared().flush();
    return 0;
}
