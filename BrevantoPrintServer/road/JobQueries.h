#pragma once
// How the job operations see a job: the IPP job table joined with the
// held-job files, so that a job held for approval stays visible across a
// restart, a held job whose file the app deleted reads as canceled, and an id
// nobody knows reads as completed. And the cancellation of a job that has not
// started printing.
#include <cstdint>
#include <optional>
#include <vector>

#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintServer/ipp/DeviceIdentity.h"
#include "BrevantoPrintServer/jobs/JobStore.h"
#include "BrevantoPrintServer/road/PendingJobs.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/HeldJob.h"

namespace brevanto::server {

class JobQueries {
public:
    enum class Which { notCompleted, completed };
    enum class CancelResult {
        unknown,        // no job of that id, held or in the store
        notCancellable, // printing or finished: left alone
        refused,        // neither the job's sender nor an approved one: left alone
        canceled,
    };

    JobQueries(JobStore& jobStore, model::ConfigStore& configStore, JobHistoryStore& historyStore,
               PendingJobs& pendingJobs)
        : jobs_(jobStore), config_(configStore), history_(historyStore), pending_(pendingJobs) {}

    // Never fails; may settle a held job without its file as canceled.
    JobStore::Job currentJob(std::int32_t id);
    // Pending, held and processing jobs, or the finished ones, by ascending id.
    std::vector<JobStore::Job> jobs(Which which);

    // Withdraws a pending or held job: its held file, its history record, its
    // Create-Job entry; the job becomes canceled. Only the job's own sender
    // (the Create-Job's or the held file's) or an approved one may.
    CancelResult cancelJob(std::int32_t id, const ipp::DeviceIdentity& requester, bool requesterApproved);

    // Create-Job entries idle too long are dropped and their jobs canceled.
    void expireIdlePendingJobs();

private:
    JobStore::Job currentJob(std::int32_t id, const std::vector<model::HeldJob>& held);

    JobStore& jobs_;
    model::ConfigStore& config_;
    JobHistoryStore& history_;
    PendingJobs& pending_;
};

} // namespace brevanto::server
