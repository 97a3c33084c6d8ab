#pragma once
// The print server's one-second clock. On its own serial queue it ticks
// 0.5 s after start and then every second:
//   - every tick obeys the retry, cancel and reprint markers the
//     configuration app drops into "commands" (handleCommandMarkers);
//   - ticks 1, 5, 9, … (full ticks) read printers.json afresh, refresh the
//     Bonjour advertisement of the shared printers, probe every printer and
//     write the whole status.json, then expire or release the jobs held for
//     an offline printer;
//   - the other ticks only renew the heartbeat in status.json, which tells
//     the app the server is alive (nothing when the file is missing: the
//     next full tick writes it whole again).
// Firings that fall due during a long tick (a probe, a released job's
// delivery with its retries) merge into one later tick: ticks never overlap
// and missed ones are not made up. Besides the lines of the jobs it prints
// or changes, the monitor logs nothing.
//
// The server creates one monitor, after the folder watcher, and keeps it
// for its life.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "BrevantoPrintServer/delivery/JobRecords.h"
#include "BrevantoPrintServer/history/JobRecord.h"
#include "BrevantoPrintServer/intake/LocalJobRoad.h"
#include "BrevantoPrintServer/jobs/BonjourAdvertiser.h"
#include "BrevantoPrintServer/road/PrintJobProcessor.h"
#include "platform/dispatch/Dispatch.h"
#include "shared-model/HeldJob.h"
#include "shared-model/PrinterConfigDocument.h"

namespace brevanto::server {

class ServerMonitor final {
public:
    using WallClock = std::function<WallTime()>;
    using BonjourRefresh = std::function<void(const model::PrinterConfigDocument&)>;

    static constexpr std::string_view queueLabel = "com.brevanto.print.monitor";
    static constexpr std::chrono::milliseconds firstTickDelay{500};
    static constexpr std::chrono::seconds tickInterval{1};
    // Every fourth tick is a full one, counted from the first.
    static constexpr std::int64_t fullTickCycle = 4;
    // The spool is swept of files no job refers to any more at start and
    // then once an hour; a file is kept for a day after its last change.
    static constexpr std::int64_t spoolSweepTicks = 3600;
    static constexpr std::chrono::hours spoolKeepTime{24};
    // How long a job held for an offline printer may wait (an age of
    // exactly this is not yet too long).
    static constexpr std::chrono::seconds waitLimit{43200};
    static constexpr std::string_view expiredMessage = "The printer stayed offline for 12 hours.";
    static constexpr std::string_view missingDocumentMessage = "The saved document is missing.";

    struct Options {
        std::shared_ptr<dispatch::Clock> timerClock; // the system's when null (tests: a manual one)
        WallClock now;                               // heartbeats, entries and hold ages; the system clock when empty
        std::uint16_t bonjourPort = 8632;            // what the advertisement announces: the IPP listener's
        // The Bonjour refresh of a full tick; the monitor's own advertiser
        // on bonjourPort when empty.
        BonjourRefresh refreshBonjour;
        LocalJobRoad::Notify notify; // a released job's notification; the notifier program when empty
    };

    // `dependencies` as for LocalJobRoad (jobStore and printerState set;
    // the reachability is the server's one). Creates the queue and the
    // advertiser; starts nothing.
    ServerMonitor(PrintRoadDependencies dependencies, Options options);
    explicit ServerMonitor(PrintRoadDependencies dependencies);
    ~ServerMonitor(); // stops the timer; a tick that is running finishes first
    ServerMonitor(const ServerMonitor&) = delete;
    ServerMonitor& operator=(const ServerMonitor&) = delete;

    // Marks the history records an earlier run left printing as failed
    // ("Interrupted when the server restarted."), then arms the timer.
    // Returns at once after that. Call once.
    void start();

    std::int64_t tickCount() const { return tickCount_.load(); }
    dispatch::SerialQueue& queue() { return queue_; }
    LocalJobRoad& road() { return road_; }
    const PrintRoadDependencies& dependencies() const { return d_; }
    WallTime now() const { return now_(); }

    // The steps of a tick. They run on the caller's thread and are meant for
    // the monitor's queue (tests call them there through queue().sync).

    // The app's retry, cancel and reprint markers; first in every tick.
    void handleCommandMarkers();
    // Probes every printer of `document` live and replaces status.json.
    void writeStatusSnapshot(const model::PrinterConfigDocument& document);
    // Deletes the spool's files of jobs gone for more than spoolKeepTime (see
    // JobStore::sweepSpool): the retry copies the history still refers to
    // stay, and nothing goes while the history cannot be read.
    void sweepSpool();
    // Each job held for an offline printer, oldest first: given up once it
    // has waited longer than waitLimit, else released when its printer (or,
    // when its printer is gone, the first printer) is reachable.
    void expireOfflineJobs(const model::PrinterConfigDocument& document);
    // One held job printed on `printer` now, without asking whether the
    // printer answers: removed from "held" first, then printed under its own
    // history record and IPP job. Blocks until the job has been converted,
    // sent (with its retries) and recorded. The retry marker uses it too.
    void releaseOnReturn(const model::HeldJob& held, const model::PrinterConfig& printer);

private:
    void monitorTick();
    void renewHeartbeat();

    PrintRoadDependencies d_;
    WallClock now_;
    JobRecords records_;
    LocalJobRoad road_;
    std::unique_ptr<BonjourAdvertiser> bonjour_; // only when no refresh was given
    BonjourRefresh refreshBonjour_;
    std::atomic<std::int64_t> tickCount_{0}; // written only on the queue
    // Declared last: the timer goes first, then the queue's thread, while
    // everything a tick uses is still there.
    dispatch::SerialQueue queue_;
    std::unique_ptr<dispatch::RepeatingTimer> timer_;
};

} // namespace brevanto::server
