#pragma once
// The road of one IPP job from its document to the printer: the sender is
// approved or the job held for approval, an unreachable printer's job is
// held until the printer returns, and otherwise the job is recorded,
// converted into the printer's language, wrapped with its custom commands,
// delivered with retries and archived. The reply is built only at the end
// and carries the job's final state. Runs on the caller's thread (an IPP
// job worker, the folder watcher) and blocks it for the whole road.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "BrevantoPrintServer/delivery/JobActionLog.h"
#include "BrevantoPrintServer/delivery/JobRecords.h"
#include "BrevantoPrintServer/delivery/PrinterDelivery.h"
#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintServer/ipp/DeviceIdentity.h"
#include "BrevantoPrintServer/jobs/JobStore.h"
#include "BrevantoPrintServer/jobs/PrinterState.h"
#include "BrevantoPrintServer/road/HeldJobLimits.h"
#include "BrevantoPrintServer/road/RoadServices.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

// "2026-12-20 13:45:07 +0000": the job-name date, always UTC.
std::string jobNameDate(std::chrono::system_clock::time_point when);
// "Print Job " followed by jobNameDate(when).
std::string newJobName(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// The extension of a printer's command file: its language lower-cased with
// everything but ASCII letters and digits removed, or "bin" when nothing is left.
std::string commandFileExtension(std::string_view language);

struct PrintJobInput {
    model::PrinterConfig printer;
    std::string document;
    std::optional<std::string> media;
    int copies = 1;
    ipp::DeviceIdentity identity;
    std::optional<JobStore::Job> job;  // the Create-Job's job; none for Print-Job
    // The name the client gave a Print-Job (ipp::requestedJobName); the job
    // is named "Print Job " and the date without one.
    std::optional<std::string> jobName;
    std::int32_t requestID = 0;
    // The request's attributes-natural-language: the refusals' language.
    std::string naturalLanguage;
    std::string requestPathLastComponent; // the held job's printer for unapproved senders
    // printers.json as this request already read it; read afresh when none.
    std::optional<model::PrinterConfigDocument> configuration;
};

// Everything the road works with. The stores and the printer state are the
// server's own and must outlive the processor; the services default to the
// plain implementations of RoadServices.h, except the print actions, which
// are the printer's own (PrintActionRunner).
struct PrintRoadDependencies {
    JobStore* jobStore = nullptr;
    PrinterState* printerState = nullptr;
    model::ConfigStore* configStore = nullptr;   // ConfigStore::shared() when null
    JobHistoryStore* historyStore = nullptr;     // JobHistoryStore::shared() when null
    JobActionLog* actionLog = nullptr;           // JobActionLog::shared() when null
    LastDeliveryErrors* deliveryErrors = nullptr; // lastDeliveryErrors() when null

    std::shared_ptr<PrintActions> actions;
    std::shared_ptr<PrintedLookRenderer> printedLook;
    std::shared_ptr<AppleRasterDecoder> appleRaster;
    std::shared_ptr<PrinterReachability> reachability;
    std::shared_ptr<PendingDeviceNotifier> pendingNotifier;
    std::shared_ptr<HeldJobLimits> heldLimits; // HeldJobLimits::shared() when null

    PrinterDelivery::Options delivery;
    // The pause between taking the job and working on it, which gives a
    // client that polls the job a moment to see it processing.
    std::chrono::milliseconds settleWait{200};
};

// The dependencies with every store and service that is not set filled in
// with the process's own (the shared stores, the plain services).
PrintRoadDependencies completeDependencies(PrintRoadDependencies dependencies);

// The server's own stores and the process's one PrinterReachability, with
// every other service at its default.
PrintRoadDependencies serverDependencies(JobStore& jobStore, PrinterState& printerState,
                                         model::ConfigStore& configStore);

class PrintJobProcessor {
public:
    explicit PrintJobProcessor(PrintRoadDependencies dependencies);

    // The IPP reply for the job. Never throws: every failure ends in a reply.
    std::string processPrintJob(PrintJobInput input);

    JobStore& jobStore() const { return *d_.jobStore; }
    PrinterState& printerState() const { return *d_.printerState; }
    model::ConfigStore& configStore() const { return *d_.configStore; }
    JobHistoryStore& historyStore() const { return *d_.historyStore; }
    PrinterReachability& reachability() const { return *d_.reachability; }

private:
    std::string holdForApproval(PrintJobInput& input, const std::string& name);
    std::string holdForOfflinePrinter(PrintJobInput& input, const std::string& name);
    // The busy reply for a job past a held-job limit; its Create-Job job
    // is canceled.
    std::string refuseHold(const PrintJobInput& input, const HeldJobLimits::Refusal& refusal);
    // An Apple Raster document that does not decode: an approved sender's
    // job fails with the reason in its record; anyone else's is refused
    // with it (client-error-document-format-error), leaving nothing.
    std::string failUndecodableDocument(PrintJobInput& input, const std::string& message);
    std::string print(PrintJobInput& input, const std::string& name);
    std::string failPrinting(const PrintJobInput& input, JobStore::Job& job, const JobRecord& record,
                             const std::string& message);

    PrintRoadDependencies d_;
    JobRecords records_;
    PrinterDelivery delivery_;
};

// The job reply: the job group with the id and state of the job.
std::string jobReply(std::int32_t requestID, std::int32_t jobID, JobStore::Job::State state);

} // namespace brevanto::server
