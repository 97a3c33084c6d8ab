#include "BrevantoPrintUtility/queues/SystemQueueInstaller.h"

namespace brevanto::utility {

SystemQueueInstaller::SystemQueueInstaller()
    // Already on the installer's thread: the helper's road runs right there.
    : installer_({helper_, clock_, tools_, [](std::function<void()> work) { work(); }, {}}),
      queue_("com.brevanto.print.utility.queue-installer") {}

SystemQueueInstaller::~SystemQueueInstaller() = default;

QueueInstallResult SystemQueueInstaller::toQueueInstallResult(const InstallResult& r) {
    return QueueInstallResult{r.success, r.queueName, r.message, r.usedHelper};
}

void SystemQueueInstaller::install(const model::PrinterConfig& printer, const std::string& previousQueueName,
                                   Completion done) {
    queue_.async([this, printer, previousQueueName, done = std::move(done)] {
        installer_.installWithCompletion(printer, previousQueueName,
                                         [&done](InstallResult r) { done(toQueueInstallResult(r)); });
    });
}

void SystemQueueInstaller::remove(const std::string& queueName, Completion done) {
    queue_.async([this, queueName, done = std::move(done)] {
        installer_.uninstall(queueName, [&done](InstallResult r) { done(toQueueInstallResult(r)); });
    });
}

void SystemQueueInstaller::finish() {
    queue_.sync([] {});
}

} // namespace brevanto::utility
