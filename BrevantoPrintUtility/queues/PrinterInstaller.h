#pragma once
// Every printer gets a system print queue whose device URI points at the
// server's IPP listener on this machine. PrinterInstaller derives the queue's
// name and URI from the printer, builds its PPD and install request, and asks
// the privileged helper to install it; when the helper is not installed or
// not reachable it runs the same queue tools itself under the user's rights,
// keeping the helper's rule that a queue printing anywhere but this server is
// never replaced or removed. A refusal of the helper (polkit said no) is the
// outcome: nothing runs around it. It also removes queues the same way.
#include <functional>
#include <memory>
#include <string>

#include "BrevantoPrintHelper/request/QueueLookup.h"
#include "BrevantoPrintHelper/request/QueueTools.h"
#include "BrevantoPrintUtility/queues/PrivilegedInstaller.h"
#include "platform/files/GuardedFileReader.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::utility {

struct InstallResult {
    bool success = false;
    std::string queueName;
    std::string message;
    bool usedHelper = false; // the outcome came from the helper's side
    friend bool operator==(const InstallResult&, const InstallResult&) = default;
};

class PrinterInstaller {
public:
    using Completion = std::function<void(InstallResult)>;
    // Runs a piece of work away from the calling thread.
    using Executor = std::function<void(std::function<void()>)>;

    struct Services {
        HelperConnection& helper;
        Clock& clock;
        helper::QueueTools& tools; // the local queue tools
        Executor background;       // default: a thread of its own
        PrivilegedInstaller::Log log;
        std::string tempFolder = "/tmp";
        std::string lpadmin = "/usr/sbin/lpadmin";
        std::string cupsenable = "/usr/sbin/cupsenable";
        std::string cupsaccept = "/usr/sbin/cupsaccept";
        // What the print service has of a queue; none: the system's.
        helper::QueueLookup* lookup = nullptr;
    };

    explicit PrinterInstaller(Services services);

    // The printer's queue name: sanitisedQueueName of its name and id.
    static std::string queueName(const model::PrinterConfig& printer);
    // "ipp://localhost:8632/ipp/print/" + the printer's id, unescaped.
    static std::string deviceURI(const model::PrinterConfig& printer);

    // Installs the printer's queue; the helper's road runs in the
    // background, a local installation (helper unavailable now) on the
    // calling thread. The completion runs once, on whichever thread the
    // result arises.
    void installWithCompletion(const model::PrinterConfig& printer, const std::string& previousQueueName,
                               Completion completion);
    void uninstall(const std::string& queueName, Completion completion);

    InstallResult installWithLpadmin(const model::PrinterConfig& printer, const std::string& queueName,
                                     const std::string& previousQueueName, const std::string& ppdText);
    InstallResult removeWithLpadmin(const std::string& queueName);

private:
    InstallResult fromOutcome(const HelperOutcome& outcome, const std::string& queueName,
                              const std::function<InstallResult()>& local);

    // None when the local tools may replace or remove the queue (there is
    // none of that name, or it prints to this server), else why not.
    std::optional<std::string> refusalToTouch(const std::string& queueName);

    Services services_;
    // The printer's icon is read from the configuration folder's icons,
    // which anyone with the user's rights can replace: a refusal is told
    // once in the log, and the queue goes without the icon.
    std::unique_ptr<files::GuardedFileReader> iconReader_;
    helper::CupsQueueLookup systemLookup_;
    PrivilegedInstaller privileged_;
};

} // namespace brevanto::utility
