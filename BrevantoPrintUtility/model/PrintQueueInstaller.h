#pragma once
// The system print queue of a printer, as applying its changes needs it. The
// queue installer of the app (queues/) implements this; until one is given,
// noQueueInstaller() stands in and installs nothing, saying so.
#include <functional>
#include <string>

#include "shared-model/PrinterConfig.h"

namespace brevanto::utility {

// The outcome of one installation or removal of a queue.
struct QueueInstallResult {
    bool success = false;
    std::string queueName;  // the queue concerned
    std::string message;    // one text for the user
    bool usedHelper = false; // the privileged helper's side produced it
};

class PrintQueueInstaller {
public:
    using Completion = std::function<void(QueueInstallResult)>;

    virtual ~PrintQueueInstaller() = default;

    // Installs (or reinstalls) the queue of `printer`, the record makeConfig
    // gives. `previousQueueName` is the queue the printer was last installed
    // under, empty when none; when it differs from the new name, that queue
    // is replaced. May return before the work is done: `done` is called
    // exactly once, on any thread, with the outcome.
    virtual void install(const model::PrinterConfig& printer, const std::string& previousQueueName,
                         Completion done) = 0;

    // Removes the queue named `queueName`; `done` as for install.
    virtual void remove(const std::string& queueName, Completion done) = 0;
};

// Installs nothing: each call logs "[PrinterInstaller] no queue installer …"
// and completes at once, unsuccessfully, so no printer is ever marked
// installed by it.
PrintQueueInstaller& noQueueInstaller();

} // namespace brevanto::utility
