/*
 * Drives the print server's periodic upkeep from a repeating timer on the monitor's own queue.
 * start() first settles the history and the spool, then arms the timer, and from there
 * monitorTick() picks the work by tick number. A full tick passes one configuration document
 * through the Bonjour refresh, the status snapshot and the held jobs; the other ticks rewrite only
 * the heartbeat. The steps share the stores in d_ and the replaceable clock now_.
 */
#include "BrevantoPrintServer/monitor/ServerMonitor.h"

#include <unistd.h>

#include <set>

#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/text/Numbers.h"

namespace brevanto::server {

namespace {

ServerMonitor::WallClock systemWallClock() {
    return [] { return std::chrono::system_clock::now(); };
}

} // namespace

// The initialisers depend on each other in declaration order: d_ is completed before records_
// dereferences its stores and road_ takes it, and now_ is set before records_ receives it.
ServerMonitor::ServerMonitor(PrintRoadDependencies dependencies, Options options)
    : d_(completeDependencies(std::move(dependencies))),
      now_(options.now ? std::move(options.now) : systemWallClock()),
      records_(*d_.historyStore, *d_.actionLog, *d_.deliveryErrors, now_),
      road_(d_, std::move(options.notify)),
      refreshBonjour_(std::move(options.refreshBonjour)),
      queue_(std::string(queueLabel), options.timerClock ? options.timerClock : dispatch::Clock::system()) {
    if (!refreshBonjour_) {
        bonjour_ = std::make_unique<BonjourAdvertiser>(options.bonjourPort);
        refreshBonjour_ = [this](const model::PrinterConfigDocument& document) {
            bonjour_->updateBonjourServices(document);
        };
    }
}

ServerMonitor::ServerMonitor(PrintRoadDependencies dependencies)
    : ServerMonitor(std::move(dependencies), Options{}) {}

ServerMonitor::~ServerMonitor() { timer_.reset(); }

void ServerMonitor::start() {
    // Before the first tick, so a record this run starts is never taken for
    // one an earlier run left behind.
    d_.historyStore->markInterruptedJobs();
    // Runs on the caller's thread while no timer exists yet, so it cannot overlap a sweep made by
    // a tick.
    sweepSpool();
    timer_ = std::make_unique<dispatch::RepeatingTimer>(
        queue_, std::chrono::duration_cast<dispatch::Clock::Duration>(firstTickDelay),
        std::chrono::duration_cast<dispatch::Clock::Duration>(tickInterval), [this] { monitorTick(); });
}

void ServerMonitor::monitorTick() {
    const std::int64_t tick = tickCount_.load() + 1;
    tickCount_.store(tick);
    handleCommandMarkers();
    // Tick 3600 also leaves remainder 0 in the test below, so an hourly sweep shares its tick with
    // a heartbeat renewal, not with the probes.
    if (tick % spoolSweepTicks == 0) sweepSpool();
    if (tick % fullTickCycle == 1) {
        // One reading of printers.json serves the whole full tick.
        const model::PrinterConfigDocument document = d_.configStore->document();
        refreshBonjour_(document);
        writeStatusSnapshot(document);
        // Comes after the snapshot because a released job blocks until it is delivered;
        // status.json is already written by then.
        expireOfflineJobs(document);
    } else {
        renewHeartbeat();
    }
}

void ServerMonitor::sweepSpool() {
    const auto records = d_.historyStore->recordsIfReadable();
    // Without the records every retry copy would look unreferenced, so an unreadable history ends
    // the sweep, whereas an empty one lets it go on.
    if (!records) return;
    std::set<std::string, std::less<>> referenced;
    for (const auto& r : *records)
        if (r.payloadFile) referenced.insert(*r.payloadFile);
    const std::size_t removed = d_.jobStore->sweepSpool(referenced, now() - spoolKeepTime);
    if (removed > 0)
        serverLog("[Monitor] removed " + numbers::toString(static_cast<std::uint64_t>(removed)) +
                  " spool file(s) of jobs gone for more than a day");
}

void ServerMonitor::renewHeartbeat() {
    auto status = d_.historyStore->serverStatus();
    if (!status) return; // the next full tick writes the whole file again
    // Only this field changes; each printer's entry keeps its state and time from the last full
    // tick.
    status->heartbeat = now();
    d_.historyStore->writeServerStatus(*status);
}

void ServerMonitor::writeStatusSnapshot(const model::PrinterConfigDocument& document) {
    ServerStatus status;
    status.pid = static_cast<std::int32_t>(::getpid());
    for (const auto& printer : document.printers) {
        // A live probe, not the cached answer: up to 2 s for a network or
        // Bonjour printer that does not answer.
        const PrinterReachability::Answer answer = d_.reachability->probePrinter(printer);
        PrinterStatus entry;
        entry.printerID = printer.id;
        // Being offline outranks a stored delivery error, which is read only for a printer that
        // answers.
        if (!answer.reachable) {
            entry.state = PrinterStatus::State::offline;
            entry.message = answer.detail;
        } else if (auto failure = d_.deliveryErrors->read(printer.id)) {
            entry.state = PrinterStatus::State::error;
            entry.message = std::move(*failure);
        } else {
            entry.state = PrinterStatus::State::ready;
        }
        entry.updated = now();
        status.printers.push_back(std::move(entry));
    }
    // Taken after the probes: three silent printers can use up 6 s, and an earlier time would
    // already be old when written.
    status.heartbeat = now();
    d_.historyStore->writeServerStatus(status);
}

} // namespace brevanto::server
