// The jobs held because their printer did not answer: given up after 12
// hours, printed as soon as the printer is back.
#include "BrevantoPrintServer/monitor/ServerMonitor.h"

#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/text/Unicode.h"

namespace brevanto::server {

namespace {

// The held job's record, when it has one that is still in the history.
std::optional<JobRecord> heldRecord(JobHistoryStore& history, const model::HeldJob& held) {
    if (!held.recordID) return std::nullopt;
    return history.findRecord(*held.recordID);
}

} // namespace

void ServerMonitor::expireOfflineJobs(const model::PrinterConfigDocument& document) {
    // With no printer at all a held job neither expires nor is released.
    if (document.printers.empty()) return;
    for (const model::HeldJob& held : d_.configStore->heldJobs()) {
        if (!held.isOffline()) continue; // held for approval: the folder watcher's
        const model::PrinterConfig* printer = &document.printers.front();
        for (const auto& p : document.printers) {
            if (p.id == held.printerID) {
                printer = &p;
                break;
            }
        }
        // The age comes first: a job that waited too long is given up even
        // when its printer has just come back.
        if (now() - held.createdAt > waitLimit) {
            if (auto record = heldRecord(*d_.historyStore, held))
                records_.recordJobFailed(std::move(*record), "expired", expiredMessage, 0, std::nullopt);
            d_.configStore->removeHeldJob(held);
            continue;
        }
        if (d_.reachability->isReachable(*printer)) releaseOnReturn(held, *printer);
    }
}

void ServerMonitor::releaseOnReturn(const model::HeldJob& held, const model::PrinterConfig& printer) {
    auto document = d_.configStore->heldDocumentData(held);
    if (!document) {
        if (auto record = heldRecord(*d_.historyStore, held))
            records_.recordJobFailed(std::move(*record), "convert", missingDocumentMessage, 0, std::nullopt);
        d_.configStore->removeHeldJob(held);
        return;
    }
    serverLog("[Queue] printer back online — releasing " + text::escapingControlCharacters(held.jobName) + " → " +
              printer.name);
    // From here on the job lives only in the history (and, after a failed
    // delivery, in its payload file for a retry): it is never held again.
    d_.configStore->removeHeldJob(held);

    LocalJob job;
    job.printer = printer;
    job.document = std::move(*document); // as it came over IPP: never taken for a raw command file
    job.name = held.jobName;
    job.media = held.media;
    job.copies = held.copies.value_or(1);
    job.recordID = held.recordID;
    job.ippJobID = held.ippJobID;
    job.notify = true; // whatever the printer's settings say
    (void)road_.print(std::move(job));
}

} // namespace brevanto::server
