#pragma once
// The attribute groups the server writes: the Get-Printer-Attributes reply,
// the job group, and the Get-Jobs and Get-Job-Attributes replies. Every
// virtual printer shows itself as the same driverless printer (PDF and Apple
// Raster, 300 dpi, one-sided, colour); only its identity, host, state and
// media differ. requested-attributes is not honoured: every reply carries
// the whole group.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BrevantoPrintServer/ipp/IPPWriter.h"
#include "BrevantoPrintServer/jobs/JobStore.h"
#include "BrevantoPrintServer/jobs/PrinterState.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

struct PrinterAttributesInput {
    std::int32_t requestID = 0;
    std::string hostName;                  // the computer's localised name
    int port = 8632;
    PrinterState* printerState = nullptr;  // read three times through its queue
    const model::PrinterConfig* printer = nullptr;
    double startTime = 0;                  // system uptime in seconds at start-up
    std::optional<std::string> hostHeader; // the request's "Host", when present
    // System uptime now; tests pass a fixed value.
    std::optional<double> uptimeNow;
};

// The complete Get-Printer-Attributes reply.
std::string printerAttributes(const PrinterAttributesInput& input);

// The host of the server's own URIs: a non-empty Host header as it is, else
// localHostLabel(hostName) + ".local:" + port.
std::string serverURIHost(const std::optional<std::string>& hostHeader, std::string_view hostName, int port);

// "Front Desk's Mac_mini" → "Front-Desks-Mac-mini": Latin script, no marks,
// blanks and underscores as hyphens, only letters, digits and single hyphens.
std::string localHostLabel(std::string_view hostName);

// job-state and the one job-state-reasons keyword of each state.
std::int32_t ippJobState(JobStore::Job::State state);
std::string_view jobStateReason(JobStore::Job::State state);

// job-id, job-uri, job-state, job-state-reasons; the caller writes the group
// tag before and any further job attributes after.
void jobAttributes(ipp::IPPWriter& writer, std::int32_t jobID, JobStore::Job::State state);

// The complete Get-Jobs reply, one job group per job in the given order.
std::string jobsResponse(std::int32_t requestID, const std::vector<JobStore::Job>& jobs);

// The complete Get-Job-Attributes reply; job times are clock seconds since
// 1970 (`now` for the current time).
std::string jobAttributesResponse(std::int32_t requestID, const JobStore::Job& job,
                                  JobStore::TimePoint now = JobStore::Clock::now());

} // namespace brevanto::server
