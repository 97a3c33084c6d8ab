#pragma once
// The main window's tests: a ServerHealth whose files, port and agent the
// test decides (nothing polls unless asked), a PrinterAvailability over a
// fake USB bus and no Bonjour browsers, and records to show.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "BrevantoPrintServer/history/JobRecord.h"
#include "BrevantoPrintServer/history/ServerStatus.h"
#include "BrevantoPrintUtility/services/agent/ServerManager.h"
#include "BrevantoPrintUtility/services/devices/PrinterAvailability.h"
#include "BrevantoPrintUtility/services/health/ServerHealth.h"
#include "BrevantoPrintUtility/services/tests/FakeAgentBackend.h"
#include "platform/usb/fake/FakeUSBBackend.h"

namespace brevanto::utility::test {

using namespace std::chrono_literals;

inline const server::WallTime kT0 = std::chrono::sys_days{std::chrono::year{2026} / 12 / 27} + std::chrono::hours(9);

struct HealthFixture {
    std::mutex mutex;
    std::optional<server::ServerStatus> status;
    std::vector<server::JobRecord> records;
    bool portAnswers = false;
    std::chrono::milliseconds agentClock{0};
    std::shared_ptr<brevanto::test::FakeAgentBackend> backend =
        std::make_shared<brevanto::test::FakeAgentBackend>(agentClock);
    ServerManager manager{ServerManager::Environment{
        backend, [](std::function<void()>) {}, [] { return false; }, [](std::chrono::milliseconds) {},
        [](std::string_view) {}}};
    std::unique_ptr<ServerHealth> health;

    explicit HealthFixture(std::chrono::milliseconds restartWindow = 15000ms) {
        ServerHealth::Environment env;
        env.readStatus = [this] {
            std::lock_guard lock(mutex);
            // A running server renews its heartbeat every second: however
            // long a test runs (a loaded machine, the sanitizers), the server
            // it set running stays so.
            std::optional<server::ServerStatus> read = status;
            if (read) read->heartbeat = std::chrono::system_clock::now();
            return read;
        };
        env.readRecords = [this] {
            std::lock_guard lock(mutex);
            return records;
        };
        env.probe = [this] {
            std::lock_guard lock(mutex);
            return portAnswers;
        };
        env.now = [] { return std::chrono::system_clock::now(); };
        env.agent = &manager;
        env.pollInterval = 3600s;
        env.restartWindow = restartWindow;
        env.repairWindow = restartWindow;
        health = std::make_unique<ServerHealth>(std::move(env));
    }

    void setRecords(std::vector<server::JobRecord> list) {
        std::lock_guard lock(mutex);
        records = std::move(list);
    }
    // A running server, its heartbeat fresh at every read, reporting these
    // printers.
    void setRunning(std::vector<server::PrinterStatus> printers) {
        std::lock_guard lock(mutex);
        server::ServerStatus s;
        s.heartbeat = std::chrono::system_clock::now();
        s.pid = 1;
        s.printers = std::move(printers);
        status = s;
    }
    void setStopped() {
        std::lock_guard lock(mutex);
        status.reset();
        portAnswers = false;
    }
    // A poll, waited for until what it published is what the test set (a
    // poll already under way, as the window's own first one, may come first).
    bool poll() {
        std::vector<server::JobRecord> wantRecords;
        std::size_t wantStatuses = 0;
        {
            std::lock_guard lock(mutex);
            wantRecords = records;
            wantStatuses = status ? status->printers.size() : 0;
        }
        QSignalSpy spy(health.get(), &ServerHealth::polled);
        health->poll();
        for (int i = 0; i < 20; ++i) {
            if (spy.count() == 0 && !spy.wait(5000)) return false;
            if (health->records() == wantRecords && health->statuses().size() == wantStatuses) return true;
            spy.clear();
        }
        return false;
    }
};

struct NoBrowser final : model::ServiceBrowserHandle {};

inline std::unique_ptr<PrinterAvailability> fakeAvailability() {
    return std::make_unique<PrinterAvailability>(std::make_shared<usb::FakeUSBBackend>(),
                                                 [](const std::string&, auto, auto) {
                                                     return std::unique_ptr<model::ServiceBrowserHandle>(new NoBrowser);
                                                 });
}

inline server::JobRecord jobRecord(std::string id, server::JobRecord::State state, int minutesAgo = 0) {
    server::JobRecord r;
    r.id = std::move(id);
    r.printerID = "desk";
    r.printerName = "Desk Labels";
    r.name = r.id + ".pdf";
    r.submitted = kT0 - std::chrono::minutes(minutesAgo);
    r.state = state;
    return r;
}

inline server::PrinterStatus printerStatus(std::string id, server::PrinterStatus::State state) {
    server::PrinterStatus s;
    s.printerID = std::move(id);
    s.state = state;
    s.updated = std::chrono::system_clock::now();
    return s;
}

} // namespace brevanto::utility::test
