#include "BrevantoPrintServer/road/JobDelivery.h"

#include <string_view>

namespace brevanto::server {

RecordedDelivery deliverAndRecord(const PrinterDelivery& delivery, JobRecords& records, JobStore& jobStore,
                                  const model::PrinterConfig& printer, std::span<const std::uint8_t> commands,
                                  const JobRecord& record, std::int32_t jobID) {
    RecordedDelivery out;
    out.payload = delivery.wrapCustomCommands(printer, commands, jobID);
    out.delivery = delivery.transmitWithRetry(out.payload, printer, jobID, PrinterDelivery::standardAttempts);
    if (out.delivery.success) {
        records.recordJobCompleted(record, out.delivery.attempts, std::span<const std::uint8_t>(out.payload));
    } else {
        const std::string_view bytes(reinterpret_cast<const char*>(out.payload.data()), out.payload.size());
        records.recordJobFailed(record, "transmit", out.delivery.message, out.delivery.attempts,
                                jobStore.savePendingDocument(bytes, record.id));
    }
    return out;
}

} // namespace brevanto::server
