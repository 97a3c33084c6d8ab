/*
 * Installations and removals become jobs on one serial queue, and PrinterInstaller runs inside
 * each job with an executor that calls its work directly, so a job has delivered its result before
 * the next one starts. Abandoning sets a flag that later jobs check first, then cancels the helper
 * call and the clock's pause that may hold up the current job.
 */
#include "BrevantoPrintUtility/queues/SystemQueueInstaller.h"

#include "BrevantoLocalisation/Translator.h"

namespace brevanto::utility {

using localisation::Translator;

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
        if (abandoned_) return done(abandoned(PrinterInstaller::queueName(printer)));
        // Capturing `done` by reference works only because the completion runs before this call
        // returns, while the job still owns it.
        installer_.installWithCompletion(printer, previousQueueName,
                                         [&done](InstallResult r) { done(toQueueInstallResult(r)); });
    });
}

void SystemQueueInstaller::remove(const std::string& queueName, Completion done) {
    queue_.async([this, queueName, done = std::move(done)] {
        if (abandoned_) return done(abandoned(queueName));
        installer_.uninstall(queueName, [&done](InstallResult r) { done(toQueueInstallResult(r)); });
    });
}

void SystemQueueInstaller::finish() {
    // An empty job waits its turn behind all the earlier ones.
    queue_.sync([] {});
}

void SystemQueueInstaller::abandon() {
    // Set before the cancelling, so the job that follows the cancelled one already sees it.
    abandoned_ = true;
    helper_.cancel();
    clock_.stop();
}

QueueInstallResult SystemQueueInstaller::abandoned(const std::string& queueName) const {
    return {false, queueName, Translator::tr("The installation was stopped as the app quit."), false};
}

void SystemQueueInstaller::StoppableClock::sleep(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // The predicate also ends a pause that begins after stop(), at once.
    stopped_.wait_for(lock, duration, [this] { return stop_; });
}

void SystemQueueInstaller::StoppableClock::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
}

} // namespace brevanto::utility
