/*
 * Wraps another installer and counts its operations. Both install() and remove() pass their
 * completion through counted(), which raises the count before the wrapped installer is called, so
 * even an operation that ends at once is counted first.
 */
#include "BrevantoPrintUtility/app/program/PendingInstallations.h"

#include "BrevantoPrintUtility/model/MainThread.h"

namespace brevanto::utility {

PendingInstallations::PendingInstallations(PrintQueueInstaller& installer, QObject* parent)
    : QObject(parent), installer_(installer), self_(std::make_shared<PendingInstallations*>(this)) {}

// Empties the shared cell, so an ending that arrives later finds no object to update.
PendingInstallations::~PendingInstallations() { *self_ = nullptr; }

void PendingInstallations::install(const model::PrinterConfig& printer, const std::string& previousQueueName,
                                   Completion done) {
    installer_.install(printer, previousQueueName, counted(std::move(done)));
}

void PendingInstallations::remove(const std::string& queueName, Completion done) {
    installer_.remove(queueName, counted(std::move(done)));
}

PrintQueueInstaller::Completion PendingInstallations::counted(Completion done) {
    ++count_;
    Q_EMIT countChanged(count_);
    return [self = std::weak_ptr<PendingInstallations*>(self_), done = std::move(done)](QueueInstallResult result) {
        if (done) done(std::move(result));
        // The lookup, the count and the signal all stay on the main thread, whichever thread ran
        // the completion.
        postToMainThread([self] {
            const auto alive = self.lock();
            PendingInstallations* pending = alive ? *alive : nullptr;
            if (!pending) return;
            --pending->count_;
            Q_EMIT pending->countChanged(pending->count_);
        });
    };
}

} // namespace brevanto::utility
