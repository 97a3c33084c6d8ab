#pragma once
// The delivery step that every job road shares (IPP jobs, inbox and
// watched-folder jobs, released held jobs): the printer's custom commands put
// around the job's bytes, the bytes sent with up to three attempts, and the
// outcome recorded — completed with the sent bytes as its reprint copy, or
// failed with reason "transmit" and the bytes kept in the spool's "pending"
// folder, so the app can have them sent again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "BrevantoPrintServer/delivery/DeliveryResult.h"
#include "BrevantoPrintServer/delivery/JobRecords.h"
#include "BrevantoPrintServer/delivery/PrinterDelivery.h"
#include "BrevantoPrintServer/history/JobRecord.h"
#include "BrevantoPrintServer/jobs/JobStore.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

struct RecordedDelivery {
    RetriedDelivery delivery;
};

// Blocks the caller for the attempts and their waits; never throws. The
// commands go out as they are when the printer has no custom commands; then
// `commandFile`, when given the file that holds exactly `commands`, also
// gives the reprint copy its bytes.
RecordedDelivery deliverAndRecord(const PrinterDelivery& delivery, JobRecords& records, JobStore& jobStore,
                                  const model::PrinterConfig& printer, std::span<const std::uint8_t> commands,
                                  const JobRecord& record, std::int32_t jobID,
                                  const std::filesystem::path* commandFile = nullptr);

// After a job whose pages and commands took `jobBytes`: hands the memory the
// job has freed back to the system, which the allocator would otherwise keep
// for the process long after a large job.
void returnFreedMemory(std::size_t jobBytes);

} // namespace brevanto::server
