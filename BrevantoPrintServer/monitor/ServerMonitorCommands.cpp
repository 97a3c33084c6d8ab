// The configuration app's retry, cancel and reprint requests. The app cannot
// reach the job roads, so it drops an empty marker "<command>-<record id>"
// into "commands"; each tick takes them all (the store deletes them as it
// lists them, and one that will not go is obeyed only once) and carries them
// out in listing order. A resend sends the printer-ready bytes kept for the
// job as they are: no conversion, no actions, no IPP job, no notification.
#include "BrevantoPrintServer/monitor/ServerMonitor.h"

#include <span>

#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/text/Unicode.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::server {

namespace {

using Command = JobHistoryStore::Command;

std::span<const std::uint8_t> asBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

const model::PrinterConfig* printerWithID(const model::PrinterConfigDocument& document, std::string_view id) {
    for (const auto& p : document.printers)
        if (p.id == id) return &p;
    return nullptr;
}

} // namespace

void ServerMonitor::handleCommandMarkers() {
    const std::vector<JobHistoryStore::PendingCommand> markers = d_.historyStore->pendingCommands();
    if (markers.empty()) return;
    const PrinterDelivery delivery(d_.delivery);
    for (const auto& [command, jobID] : markers) {
        std::optional<JobRecord> record = d_.historyStore->findRecord(jobID);
        if (!record) continue; // a marker for no job is simply dropped
        // Afresh for every marker: the one before may have changed either.
        const model::PrinterConfigDocument document = d_.configStore->document();
        std::optional<model::HeldJob> held;
        for (auto& h : d_.configStore->heldJobs()) {
            if (h.recordID == jobID) {
                held = std::move(h);
                break;
            }
        }

        if (command == Command::cancel) {
            if (held) d_.configStore->removeHeldJob(*held);
            // A name that is no plain file name names no pending document.
            if (record->payloadFile) (void)d_.jobStore->removePendingDocument(*record->payloadFile);
            record->state = JobRecord::State::cancelled;
            record->finished = std::chrono::floor<std::chrono::seconds>(now());
            record->reason.clear();
            record->message.clear();
            record->payloadFile = std::nullopt;
            d_.historyStore->upsert(*record);
            serverLog("[Queue] job " + text::escapingControlCharacters(record->name) + " cancelled");
            continue;
        }

        // A retry or a reprint goes to the record's own printer, never another.
        const model::PrinterConfig* printer = printerWithID(document, record->printerID);
        if (!printer) continue;

        if (command == Command::retry) {
            if (held) {
                // Waiting for an offline printer: printed now, answering or not.
                releaseOnReturn(*held, *printer);
                continue;
            }
            if (!record->payloadFile || !model::ConfigStore::isPlainFileName(*record->payloadFile)) continue;
            const std::string payloadFile = *record->payloadFile;
            // A file that is not there or that is refused (told once in the
            // log) leaves the record as it was.
            const auto bytes = d_.jobStore->loadPendingDocument(payloadFile);
            if (!bytes) continue;
            const JobRecord resent = records_.beginJobRecord(record->name, *printer, record->id);
            const RetriedDelivery sent =
                delivery.transmitWithRetry(asBytes(*bytes), *printer, DeliveredJob::resend("retry of", record->name));
            if (sent.success) {
                (void)d_.jobStore->removePendingDocument(payloadFile);
                records_.recordJobCompleted(resent, sent.attempts, asBytes(*bytes));
            } else {
                // The same file stays for the next retry.
                records_.recordJobFailed(resent, "transmit", sent.message, sent.attempts, payloadFile);
            }
            continue;
        }

        // Reprint: the copy kept from a completed job, as a new job of its own.
        if (!record->reprintFile) continue;
        const auto bytes = d_.historyStore->loadReprintPayload(*record->reprintFile);
        if (!bytes) continue; // swept since
        const JobRecord reprint = records_.beginJobRecord(record->name, *printer);
        const RetriedDelivery sent =
            delivery.transmitWithRetry(asBytes(*bytes), *printer, DeliveredJob::resend("reprint of", record->name));
        if (sent.success) {
            records_.recordJobCompleted(reprint, sent.attempts, asBytes(*bytes));
        } else {
            records_.recordJobFailed(reprint, "transmit", sent.message, sent.attempts,
                                     d_.jobStore->savePendingDocument(*bytes, reprint.id));
        }
        serverLog("[Queue] reprinted " + text::escapingControlCharacters(record->name) + " on " + printer->name +
                  ": " + (sent.success ? std::string("OK") : sent.message));
    }
}

} // namespace brevanto::server
