#pragma once
// The queue installer that applying a printer's changes uses in the app:
// PrinterInstaller through the privileged helper on the system bus, with the
// user's own queue tools as its fallback. Every piece of its work (the bus,
// lpadmin, the helper's version check) runs on a thread of its own in the
// order it was asked for, so the main thread never waits on any of it, and
// two installations of one printer never overlap. Ending it waits for the
// work already asked for, so nothing outlives the objects it uses.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "BrevantoPrintHelper/request/QueueTools.h"
#include "BrevantoPrintUtility/model/PrintQueueInstaller.h"
#include "BrevantoPrintUtility/queues/PrinterInstaller.h"
#include "platform/dispatch/Dispatch.h"

namespace brevanto::utility {

class SystemQueueInstaller final : public PrintQueueInstaller {
public:
    SystemQueueInstaller();
    ~SystemQueueInstaller() override;
    SystemQueueInstaller(const SystemQueueInstaller&) = delete;
    SystemQueueInstaller& operator=(const SystemQueueInstaller&) = delete;

    // `done` runs on the installer's thread.
    void install(const model::PrinterConfig& printer, const std::string& previousQueueName,
                 Completion done) override;
    void remove(const std::string& queueName, Completion done) override;

    // Returns once everything asked for so far has completed.
    void finish();

    // Ends the work under way as soon as it can, and the work asked for
    // since at once, each with a failure and without the user's own queue
    // tools: the app quits without waiting any longer for it (polkit may hold
    // a call for as long as its password dialog stays open). For good; from
    // any thread.
    void abandon();

    static QueueInstallResult toQueueInstallResult(const InstallResult& result);

private:
    // The version check's pauses, cut short once the work is abandoned.
    class StoppableClock final : public Clock {
    public:
        void sleep(std::chrono::milliseconds duration) override;
        void stop();

    private:
        std::mutex mutex_;
        std::condition_variable stopped_;
        bool stop_ = false;
    };
    QueueInstallResult abandoned(const std::string& queueName) const;

    SystemBusHelperConnection helper_;
    StoppableClock clock_;
    std::atomic<bool> abandoned_{false};
    helper::ProcessQueueTools tools_;
    PrinterInstaller installer_;
    // Last, so that it ends (and joins) before what its work uses.
    dispatch::SerialQueue queue_;
};

} // namespace brevanto::utility
