#pragma once
// The delivery step that every job road shares (IPP jobs, inbox and
// watched-folder jobs, released held jobs): the printer's custom commands put
// around the job's bytes, the bytes sent with up to three attempts, and the
// outcome recorded — completed with the sent bytes as its reprint copy, or
// failed with reason "transmit" and the bytes kept in the spool's "pending"
// folder, so the app can have them sent again.
#include <cstdint>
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
    Bytes payload; // the bytes that went out (or would have): commands with custom commands around them
};

// Blocks the caller for the attempts and their waits; never throws.
RecordedDelivery deliverAndRecord(const PrinterDelivery& delivery, JobRecords& records, JobStore& jobStore,
                                  const model::PrinterConfig& printer, std::span<const std::uint8_t> commands,
                                  const JobRecord& record, std::int32_t jobID);

} // namespace brevanto::server
