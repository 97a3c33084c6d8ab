#pragma once
// What the monitor's tests share: the road's world of stores in a fresh
// home, a monitor over it with a manual timer clock, an injected wall clock
// and reachability, and the Bonjour refreshes and notifications it made.
#include "BrevantoPrintServer/road/tests/RoadTestSupport.h"

#include "BrevantoPrintServer/monitor/ServerMonitor.h"

namespace brevanto::server::monitortest {

using namespace roadtest;
using SysTime = std::chrono::system_clock::time_point;

class MonitorFixture : public ::testing::Test {
protected:
    MonitorFixture() { makeMonitor(); }

    // A network or Bonjour printer answers when its id is in `answering`; a
    // USB printer is attached when its id is in `attached`.
    std::shared_ptr<PrinterReachability> makeReachability() {
        return std::make_shared<PrinterReachability>(
            [this](const model::PrinterConfig& p, double) {
                std::lock_guard lock(mutex);
                ++probes;
                return answering.contains(p.id);
            },
            [this] { return steadyNow(); },
            [this](const model::PrinterConfig& p) {
                std::lock_guard lock(mutex);
                return attached.contains(p.id);
            });
    }

    void makeMonitor() {
        monitor.reset();
        reachability = makeReachability();
        PrintRoadDependencies d = world.dependencies();
        d.reachability = reachability;
        ServerMonitor::Options o;
        o.timerClock = clock;
        o.now = [this] {
            std::lock_guard lock(mutex);
            return now;
        };
        o.refreshBonjour = [this](const model::PrinterConfigDocument& document) {
            std::lock_guard lock(mutex);
            bonjourRefreshes.push_back(document.printers.size());
        };
        o.notify = [this](std::string_view title, std::string_view body) {
            std::lock_guard lock(mutex);
            notices.push_back(std::string(title) + ": " + std::string(body));
        };
        monitor = std::make_unique<ServerMonitor>(std::move(d), std::move(o));
    }

    // Runs `work` on the monitor's queue, as a tick would.
    template <class F>
    void onQueue(F&& work) {
        monitor->queue().sync(std::forward<F>(work));
    }
    // Moves both clocks on and waits for the ticks that fell due.
    void advance(dispatch::Clock::Duration d) {
        {
            std::lock_guard lock(mutex);
            now += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
        }
        clock->advance(d);
        monitor->queue().sync([] {});
    }
    std::chrono::steady_clock::time_point steadyNow() const { return clock->now(); }
    void setNow(SysTime t) {
        std::lock_guard lock(mutex);
        now = t;
    }
    std::vector<std::size_t> refreshesSoFar() {
        std::lock_guard lock(mutex);
        return bonjourRefreshes;
    }
    std::vector<std::string> noticesSoFar() {
        std::lock_guard lock(mutex);
        return notices;
    }
    void answer(const std::string& id) {
        std::lock_guard lock(mutex);
        answering.insert(id);
    }
    std::optional<ServerStatus> status() { return world.history.serverStatus(); }
    // The wall clock now, as the files keep it (whole seconds).
    SysTime stored() {
        std::lock_guard lock(mutex);
        return std::chrono::floor<std::chrono::seconds>(now);
    }

    RoadWorld world;
    LogCapture log;
    test::TempDir out;
    std::shared_ptr<dispatch::ManualClock> clock = std::make_shared<dispatch::ManualClock>();
    std::mutex mutex;
    SysTime now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    std::set<std::string> answering, attached;
    int probes = 0;
    std::vector<std::size_t> bonjourRefreshes;
    std::vector<std::string> notices;
    std::shared_ptr<PrinterReachability> reachability;
    std::unique_ptr<ServerMonitor> monitor;
};

} // namespace brevanto::server::monitortest
