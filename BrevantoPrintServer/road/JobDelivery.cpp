/*
 * Sends a job's bytes to its printer and records how that ended, then lets the caller give back
 * memory after a large job. The bytes sent are also the ones recorded or kept for a retry, so a
 * repeat includes the custom commands.
 */
#include "BrevantoPrintServer/road/JobDelivery.h"

#include <malloc.h>

#include <algorithm>
#include <string_view>

namespace brevanto::server {

RecordedDelivery deliverAndRecord(const PrinterDelivery& delivery, JobRecords& records, JobStore& jobStore,
                                  const model::PrinterConfig& printer, std::span<const std::uint8_t> commands,
                                  const JobRecord& record, std::int32_t jobID,
                                  const std::filesystem::path* commandFile) {
    RecordedDelivery out;
    // A large job's commands are not copied only to put nothing around them.
    const bool wrapped = std::ranges::any_of(printer.actions, [](const auto& a) { return a.type == "customCommand"; });
    // Declared outside the if because payload is only a view: the wrapped bytes must live until
    // the outcome is recorded.
    Bytes withCommands;
    if (wrapped) withCommands = delivery.wrapCustomCommands(printer, commands, jobID);
    const std::span<const std::uint8_t> payload = wrapped ? std::span<const std::uint8_t>(withCommands) : commands;
    out.delivery = delivery.transmitWithRetry(payload, printer, jobID, PrinterDelivery::standardAttempts);
    if (out.delivery.success) {
        // Once wrapped, the file no longer holds what was sent, so it is not passed on as the
        // source of the reprint copy.
        records.recordJobCompleted(record, out.delivery.attempts, payload, wrapped ? nullptr : commandFile);
    } else {
        const std::string_view bytes(reinterpret_cast<const char*>(payload.data()), payload.size());
        records.recordJobFailed(record, "transmit", out.delivery.message, out.delivery.attempts,
                                jobStore.savePendingDocument(bytes, record.id));
    }
    return out;
}

void returnFreedMemory(std::size_t jobBytes) {
    // Trimming walks every arena: worth it only once a job has been large.
    constexpr std::size_t large = std::size_t{8} << 20;
    // The threshold is 8 << 20 = 8,388,608 bytes, and a job of exactly that size is trimmed.
    if (jobBytes >= large) malloc_trim(0);
}

} // namespace brevanto::server
