#pragma once
// The app's picture of the print server: whether it is alive, each
// printer's state as the server last reported it, the job history, and
// whether a restart or repair is under way. It polls every 2 s: the status
// and history files are read (and, when the heartbeat is missing or stale,
// the server's port is tried) on a worker thread of its own, and the result
// is assigned on the main thread, so a long history never stalls a window.
// The statuses are put by printer id and compared with the last poll's on
// that worker too, so that listeners with tens of thousands of printers look
// only at those whose status changed. Every assignment is announced, also
// when nothing changed.
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BrevantoPrintServer/history/JobRecord.h"
#include "BrevantoPrintServer/history/ServerStatus.h"
#include "platform/dispatch/Dispatch.h"

namespace brevanto::utility {

class ServerManager;

class ServerHealth final : public QObject {
    Q_OBJECT

public:
    struct Environment {
        // status.json and history.json; the history store's when empty.
        std::function<std::optional<server::ServerStatus>()> readStatus;
        std::function<std::vector<server::JobRecord>()> readRecords;
        // 127.0.0.1:8632 when empty.
        std::function<bool()> probe;
        std::function<server::WallTime()> now;
        // The shared manager when none.
        ServerManager* agent = nullptr;
        std::chrono::milliseconds pollInterval{2000};
        std::chrono::milliseconds restartWindow{15000};
        std::chrono::milliseconds repairWindow{20000};
    };

    using Statuses = std::map<std::string, server::PrinterStatus>;

    // What one poll found, made off the main thread.
    struct PollResult {
        // Without its printers, which are in `statuses`.
        std::optional<server::ServerStatus> status;
        std::vector<server::JobRecord> records;
        bool fresh = false;          // a heartbeat younger than 12 s
        std::optional<bool> probed;  // the port probe's answer when the heartbeat was not fresh
        std::shared_ptr<const Statuses> statuses; // none: no entries
        // The ids whose entry differs from the poll's before (new, changed
        // or gone), in id order.
        std::vector<std::string> changedStatuses;
    };

    explicit ServerHealth(Environment environment, QObject* parent = nullptr);
    ~ServerHealth() override;

    // The app's one monitor, created on first use (on the main thread).
    static ServerHealth& shared();

    // None until the first poll has decided.
    std::optional<bool> running() const { return running_; }
    const Statuses& statuses() const { return *statuses_; }
    // The printer ids whose status the last assignment changed (see
    // PollResult::changedStatuses).
    const std::vector<std::string>& changedStatuses() const { return changedStatuses_; }
    const std::vector<server::JobRecord>& records() const { return records_; }
    bool restarting() const { return restarting_; }
    bool timerStarted() const { return timer_ != nullptr; }

    // Polls now, then every interval; once.
    void start();
    // One refresh. A poll asked for while one is still reading follows it.
    void poll();
    // Records waiting or failed.
    int attentionCount() const;
    void restartServer();
    void repairServer();

    // The reading half of a poll, on any thread, with the statuses the poll
    // before found (none at the first).
    static PollResult read(const Environment& environment, const std::shared_ptr<const Statuses>& before = {});
    // The main thread's half.
    void apply(PollResult result);

Q_SIGNALS:
    void runningChanged();
    void statusesChanged();
    void recordsChanged();
    void restartingChanged();
    // After each poll's result was assigned.
    void polled();

private:
    void setRestarting(bool value);

    Environment env_;
    std::optional<bool> running_;
    std::shared_ptr<const Statuses> statuses_;
    std::vector<std::string> changedStatuses_;
    std::vector<server::JobRecord> records_;
    bool restarting_ = false;
    QTimer* timer_ = nullptr;
    bool reading_ = false;
    bool pollAgain_ = false;
    // What the reader's last poll found; its own, on its queue.
    std::shared_ptr<const Statuses> readerStatuses_;
    // Last: joined first, before the fields a result lands in go.
    dispatch::SerialQueue reader_{"com.brevanto.print.health"};
};

} // namespace brevanto::utility
