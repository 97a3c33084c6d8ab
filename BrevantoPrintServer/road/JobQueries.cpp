/*
 * Answers what state a job is in, lists jobs, and cancels those not yet printing. Each answer
 * joins the job table with the held files read at that moment, and the table's entry wins when
 * there is one. Reading can also write: a held job whose file has gone is stored as canceled. A
 * cancel touches the held file, the history, the pending entry and the table.
 */
#include "BrevantoPrintServer/road/JobQueries.h"

#include <algorithm>

#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/text/Numbers.h"

namespace brevanto::server {

namespace {

using State = JobStore::Job::State;

const model::HeldJob* heldMatch(const std::vector<model::HeldJob>& held, std::int32_t id) {
    for (const auto& h : held)
        if (h.ippJobID && *h.ippJobID == id) return &h;
    return nullptr;
}

// Only address and MAC go into the comparison, as those are all isSameSender looks at.
bool isHeldJobSender(const model::HeldJob& held, const ipp::DeviceIdentity& requester) {
    return isSameSender(requester, ipp::DeviceIdentity{held.ip, held.mac, {}, {}});
}

// The held job with `id` that `requester` sent; with none of theirs, the
// first with that id when `anyOne`. Ids of an older run may repeat in the
// held files: a cancel must never reach another device's job.
const model::HeldJob* heldMatchOf(const std::vector<model::HeldJob>& held, std::int32_t id,
                                  const ipp::DeviceIdentity& requester, bool anyOne) {
    for (const auto& h : held)
        if (h.ippJobID && *h.ippJobID == id && isHeldJobSender(h, requester)) return &h;
    return anyOne ? heldMatch(held, id) : nullptr;
}

std::string idText(std::int32_t id) { return numbers::toString(static_cast<std::int64_t>(id)); }

} // namespace

JobStore::Job JobQueries::currentJob(std::int32_t id) { return currentJob(id, config_.heldJobs()); }

// Takes the held list from its caller, so that a listing or a cancel judges every job by one
// reading of the files.
JobStore::Job JobQueries::currentJob(std::int32_t id, const std::vector<model::HeldJob>& held) {
    const model::HeldJob* match = heldMatch(held, id);
    std::optional<JobStore::Job> stored = jobs_.job(id);
    JobStore::Job job;
    if (stored) {
        job = *stored;
    } else {
        // A job made up here is not stored. It is held only when a file matches, so the update
        // below is reached by jobs from the table alone.
        job.id = id;
        job.name = match ? match->jobName : "Print Job";
        job.created = JobStore::Clock::now();
        job.state = match ? State::held : State::completed;
    }
    if (job.state == State::held && !match) {
        job.state = State::canceled;
        jobs_.update(job);
    }
    return job;
}

std::vector<JobStore::Job> JobQueries::jobs(Which which) {
    const std::vector<model::HeldJob> held = config_.heldJobs();
    std::vector<JobStore::Job> selected;
    for (const JobStore::Job& stored : jobs_.allJobs()) {
        // The state is settled before filtering: a stored held job without its file turns canceled
        // here and belongs among the finished ones.
        JobStore::Job job = currentJob(stored.id, held);
        const bool finished = JobStore::isTerminal(job.state);
        if (finished == (which == Which::completed)) selected.push_back(std::move(job));
    }
    std::sort(selected.begin(), selected.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return selected;
}

JobQueries::CancelResult JobQueries::cancelJob(std::int32_t id, const ipp::DeviceIdentity& requester,
                                               bool requesterApproved) {
    const std::vector<model::HeldJob> held = config_.heldJobs();
    // This must come before currentJob(), which would make up a completed job for an unknown id
    // and so answer notCancellable.
    if (!jobs_.job(id) && !heldMatch(held, id)) return CancelResult::unknown;
    JobStore::Job job = currentJob(id, held);
    if (job.state != State::pending && job.state != State::held) return CancelResult::notCancellable;

    // A job still waiting for its documents owns no held file, whatever
    // held file carries its id.
    const model::HeldJob* match =
        heldMatchOf(held, id, requester, requesterApproved && job.state == State::held);
    // A requester who is not approved must match the held file's sender or the pending entry's.
    // For them match is never another device's file, so passing this check by the pending entry
    // cannot remove one.
    if (!requesterApproved) {
        bool own = match != nullptr;
        if (auto sender = pending_.senderOf(id)) own = own || isSameSender(requester, *sender);
        if (!own) {
            serverLog("[Access] job " + idText(id) + ": cancel refused for " + requester.description());
            return CancelResult::refused;
        }
    }

    // match points into the local list read above, so it stays valid while the store removes the
    // file.
    if (match) {
        if (match->recordID) {
            if (auto record = history_.findRecord(*match->recordID)) {
                record->state = JobRecord::State::cancelled;
                record->finished = std::chrono::system_clock::now();
                record->reason.clear();
                record->message.clear();
                history_.upsert(*record);
            }
        }
        config_.removeHeldJob(*match);
    }
    // Dropping the entry means that a document sent later finds no pending job to join. With no
    // entry this does nothing.
    pending_.take(id);
    job.state = State::canceled;
    jobs_.update(job);
    serverLog("[Print] job " + idText(id) + " cancelled by the sender");
    return CancelResult::canceled;
}

void JobQueries::expireIdlePendingJobs() {
    for (PendingJob& entry : pending_.takeExpired()) {
        JobStore::Job job = entry.job;
        // The entry carries a copy from when it was added; the table's state is newer and decides,
        // so a job already past pending is not overwritten.
        if (auto stored = jobs_.job(job.id)) job = *stored;
        if (job.state == State::pending) {
            job.state = State::canceled;
            jobs_.update(job);
        }
        serverLog("[Print] job " + idText(entry.job.id) + ": no document arrived in time — canceled");
    }
}

} // namespace brevanto::server
