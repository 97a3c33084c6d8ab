#pragma once
// The job operations of the IPP service: Print-Job, Create-Job with
// Send-Document, Get-Job-Attributes, Get-Jobs, Cancel-Job and Close-Job,
// registered into the dispatcher's operation table at start-up.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "BrevantoPrintServer/ipp/IPPHandler.h"
#include "BrevantoPrintServer/road/JobQueries.h"
#include "BrevantoPrintServer/road/PendingJobs.h"
#include "BrevantoPrintServer/road/PrintJobProcessor.h"

namespace brevanto::server {

namespace road_status {
inline constexpr std::uint16_t clientErrorNotPossible = 0x0404;
inline constexpr std::uint16_t clientErrorNotFound = 0x0406;
inline constexpr std::uint16_t requestEntityTooLarge = 0x0409;
inline constexpr std::uint16_t clientErrorDocumentFormatError = 0x0411;
inline constexpr std::uint16_t serverErrorServiceUnavailable = 0x0502;
inline constexpr std::uint16_t serverErrorBusy = 0x0507;
} // namespace road_status

// The refusals' texts, each also a key of the tables: a reply says them in
// the language its request names where the tables have it.
inline constexpr std::string_view notAuthorisedToPrint = ipp::replyKey("Device not authorized to print on this printer.");
inline constexpr std::string_view notAuthorisedToCancel = ipp::replyKey("Device not authorized to cancel this job.");
inline constexpr std::string_view documentsTooLarge = ipp::replyKey("The job's documents are too large to keep.");
inline constexpr std::string_view tooManyWaitingJobs = ipp::replyKey("Too many jobs are waiting for their documents.");
inline constexpr std::string_view settingsUnreadable =
    ipp::replyKey("The server cannot read its printer settings just now; send the job again.");
inline constexpr std::string_view settingsUndecodable =
    ipp::replyKey("The server's printer settings are damaged; no job is taken until they are mended.");

class PrintRoad {
public:
    // `pending` is the process's map unless a test gives its own; it must
    // outlive the road.
    explicit PrintRoad(PrintRoadDependencies dependencies, PendingJobs& pending = PendingJobs::shared());
    ~PrintRoad();
    PrintRoad(const PrintRoad&) = delete;
    PrintRoad& operator=(const PrintRoad&) = delete;

    // How often waiting Create-Job jobs are checked for their idle limit
    // besides at every job operation, so an abandoned upload does not keep
    // its memory until the next client comes.
    static constexpr std::chrono::seconds idleSweepInterval{60};

    PrintJobProcessor& processor() { return processor_; }
    JobQueries& queries() { return queries_; }
    PendingJobs& pendingJobs() { return pending_; }

    std::string printJob(ipp::IPPOperationContext& ctx);
    std::string createJob(ipp::IPPOperationContext& ctx);
    std::string sendDocument(ipp::IPPOperationContext& ctx);
    std::string getJobAttributes(ipp::IPPOperationContext& ctx);
    std::string getJobs(ipp::IPPOperationContext& ctx);
    std::string cancelJob(ipp::IPPOperationContext& ctx);
    std::string closeJob(ipp::IPPOperationContext& ctx);

private:
    bool isApproved(const ipp::DeviceIdentity& identity);
    // The job's printer and the settings it was found in; else (after
    // logging) the refusal: server-error-busy when the settings cannot be
    // read for the moment, server-error-service-unavailable when they do
    // not decode (the fallback printer is for a missing file only).
    std::expected<ipp::IPPHandler::JobTarget, std::string> jobTarget(ipp::IPPOperationContext& ctx,
                                                                      std::string_view operation);

    PrintJobProcessor processor_;
    PendingJobs& pending_;
    JobQueries queries_;

    std::mutex sweepMutex_;
    std::condition_variable sweepWake_;
    bool stopping_ = false; // guarded by sweepMutex_
    std::thread sweeper_;
};

// Adds the seven job operations to `operations`; `road` must outlive them.
// Print-Job and Send-Document run on the service's job workers.
void registerPrintRoadOperations(ipp::IPPOperations& operations, PrintRoad& road);

} // namespace brevanto::server
