// How jobs are seen and withdrawn: the job table joined with the held-job
// files, Get-Jobs' selection, and Cancel-Job with its sender check.
#include "RoadTestSupport.h"

#include "BrevantoPrintServer/road/JobQueries.h"

namespace brevanto::server {
namespace {

using namespace roadtest;
using Which = JobQueries::Which;
using CancelResult = JobQueries::CancelResult;

// Checks JobQueries directly, with no server in between, on a job table, held-job files, a history
// and a store of waiting documents. The IPP job id ties these together: storeJob puts a job into
// the table in a chosen state, holdFile saves a held file under an id, and the tests give both or
// leave one out to see what is reported. Cancels pass the sender's identity and whether that
// sender is approved. Where a query changes a job, the tests read the table as well as the answer.
const ipp::DeviceIdentity device{std::string("198.51.100.7"), std::string("0a:1b:2c:3d:4e:5f"), std::string("g"), {}};
// Differs from `device` in both address and MAC, so neither can match by accident.
const ipp::DeviceIdentity otherDevice{std::string("198.51.100.9"), std::string("0a:1b:2c:3d:4e:99"), {}, {}};

class JobQueriesTest : public ::testing::Test {
protected:
    // Saves a held job sent by `device`, together with its document. `recordID` ties it to a
    // history record where a test needs one.
    model::HeldJob holdFile(std::int32_t ippJobID, const std::string& name, std::optional<std::string> recordID = {}) {
        model::HeldJob h;
        h.ippJobID = ippJobID;
        h.jobName = name;
        h.mac = device.mac;
        h.ip = device.ip;
        h.printerID = "p";
        // Named after the held job's own id and not after the IPP job id, which can repeat between
        // files.
        h.documentFile = h.id + ".doc";
        h.recordID = std::move(recordID);
        EXPECT_TRUE(world.config.saveHeldJob(h, "document"));
        return h;
    }
    JobStore::Job storeJob(JobState state) {
        JobStore::Job j = world.jobs->createJob("Print Job x");
        j.state = state;
        world.jobs->update(j);
        return j;
    }

    RoadWorld world;
    // Built from parts of `world`, so it has to be declared after it.
    JobQueries queries{*world.jobs, world.config, world.history, world.pending};
};

TEST_F(JobQueriesTest, AnUnknownIdIsACompletedJobThatIsNotStored) {
    // Taken before the query: the creation time of the reported job must not lie before the call.
    const auto before = JobStore::Clock::now();
    const JobStore::Job job = queries.currentJob(123456);
    EXPECT_EQ(job.id, 123456);
    EXPECT_EQ(job.state, JobState::completed);
    EXPECT_EQ(job.name, "Print Job");
    EXPECT_GE(job.created, before);
    EXPECT_FALSE(job.filename);
    EXPECT_FALSE(world.jobs->job(123456));
}

TEST_F(JobQueriesTest, AHeldFileKeepsItsJobVisibleAfterARestart) {
    // A held file without an entry in the job table is how things stand after a restart that lost
    // the table.
    holdFile(31337, "Print Job 2026-12-20 13:45:07 +0000");
    const JobStore::Job job = queries.currentJob(31337);
    EXPECT_EQ(job.state, JobState::held);
    EXPECT_EQ(job.name, "Print Job 2026-12-20 13:45:07 +0000");
    EXPECT_FALSE(world.jobs->job(31337)) << "reported, not stored";
}

TEST_F(JobQueriesTest, AHeldJobWhoseFileIsGoneIsSettledAsCanceled) {
    // The reverse case: held in the table, but no file was saved for it. Asking is enough to
    // settle the job, and the new state is written back.
    const JobStore::Job held = storeJob(JobState::held);
    EXPECT_EQ(queries.currentJob(held.id).state, JobState::canceled);
    EXPECT_EQ(world.jobs->job(held.id)->state, JobState::canceled);
}

TEST_F(JobQueriesTest, GetJobsSelectsActiveOrFinishedJobsInIdOrder) {
    const auto pending = storeJob(JobState::pending);
    const auto completed = storeJob(JobState::completed);
    const auto held = storeJob(JobState::held);
    holdFile(held.id, held.name);
    const auto processing = storeJob(JobState::processing);
    const auto stopped = storeJob(JobState::stopped);
    const auto orphan = storeJob(JobState::held); // its file is gone: canceled
    const auto canceled = storeJob(JobState::canceled);

    auto ids = [](const std::vector<JobStore::Job>& jobs) {
        std::vector<std::int32_t> out;
        for (const auto& j : jobs) out.push_back(j.id);
        return out;
    };
    // Puts the expected ids in order. The answers are compared as they come, so a wrong order
    // fails as well.
    auto sorted = [](std::vector<std::int32_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(ids(queries.jobs(Which::notCompleted)), sorted({pending.id, held.id, processing.id}));
    // The seven jobs fall into three active and four finished ones, with none in both lists.
    // Stopped counts as finished.
    EXPECT_EQ(ids(queries.jobs(Which::completed)), sorted({completed.id, stopped.id, orphan.id, canceled.id}));
}

TEST_F(JobQueriesTest, CancelingAHeldJobRemovesItsFilesAndClosesItsRecord) {
    LogCapture log;
    model::PrinterConfig printer;
    printer.id = "p";
    JobRecords records(world.history, world.actionLog, world.errors);
    JobRecord record = records.beginJobRecord("Print Job x", printer);
    // The record is given a reason and a message so that the cancel has something to clear.
    record.state = JobRecord::State::waiting;
    record.reason = "offline";
    record.message = "No answer from 192.0.2.1";
    world.history.upsert(record);
    JobStore::Job job = storeJob(JobState::held);
    // The held file links the two sides: its IPP id leads to the job in the table, its record id
    // to the history.
    const model::HeldJob held = holdFile(job.id, job.name, record.id);
    const fs::path document = world.config.heldFolder() / held.documentFile;
    ASSERT_TRUE(fs::exists(document));

    // The sender is not approved, yet may cancel because the held file carries the same identity.
    EXPECT_EQ(queries.cancelJob(job.id, device, false), CancelResult::canceled) << "its own sender";
    EXPECT_TRUE(world.config.heldJobs().empty());
    EXPECT_FALSE(fs::exists(document));
    const auto closed = world.history.findRecord(record.id);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->state, JobRecord::State::cancelled);
    EXPECT_TRUE(closed->finished);
    EXPECT_EQ(closed->reason, "");
    EXPECT_EQ(closed->message, "");
    EXPECT_EQ(queries.currentJob(job.id).state, JobState::canceled);
    EXPECT_TRUE(log.contains("[Print] job " + std::to_string(job.id) + " cancelled by the sender"));
}

TEST_F(JobQueriesTest, CancelingBetweenCreateJobAndSendDocumentDropsTheWaitingEntry) {
    JobStore::Job job = storeJob(JobState::pending);
    // What Create-Job leaves behind: a pending job in the table and an entry that knows its
    // sender.
    PendingJob entry;
    entry.job = job;
    entry.identity = device;
    ASSERT_TRUE(world.pending.add(entry));
    // The identity differs from the entry's; the approval in the last argument is what lets this
    // cancel through.
    EXPECT_EQ(queries.cancelJob(job.id, ipp::DeviceIdentity{std::string("127.0.0.1"), {}, {}, {}}, true),
              CancelResult::canceled);
    EXPECT_EQ(world.pending.size(), 0u);
    EXPECT_EQ(world.jobs->job(job.id)->state, JobState::canceled);
    // A document that comes after the cancel finds no entry and cannot bring the job back.
    EXPECT_EQ(world.pending.append(job.id, "doc", true, device, false).outcome, PendingJobs::Append::Outcome::noEntry);
}

TEST_F(JobQueriesTest, AnotherUnapprovedSenderCannotCancel) {
    LogCapture log;
    JobStore::Job waiting = storeJob(JobState::pending);
    PendingJob entry;
    entry.job = waiting;
    entry.identity = device;
    ASSERT_TRUE(world.pending.add(entry));
    JobStore::Job held = storeJob(JobState::held);
    holdFile(held.id, held.name);
    // Neither an entry nor a held file names a sender for this job, and that must not mean that
    // anybody may cancel it.
    JobStore::Job anonymous = storeJob(JobState::pending); // no sender known

    for (const auto& job : {waiting, held, anonymous}) {
        EXPECT_EQ(queries.cancelJob(job.id, otherDevice, false), CancelResult::refused);
        // `job` is a copy made before the cancel, so this compares the stored state with the
        // earlier one.
        EXPECT_EQ(world.jobs->job(job.id)->state, job.state);
    }
    EXPECT_EQ(world.pending.size(), 1u);
    EXPECT_EQ(world.config.heldJobs().size(), 1u);
    EXPECT_FALSE(log.contains("cancelled by the sender"));
    // The same job and the same sender as in the refusal above; approval alone makes the
    // difference.
    EXPECT_EQ(queries.cancelJob(anonymous.id, otherDevice, true), CancelResult::canceled);
}

TEST_F(JobQueriesTest, ACancelReachesOnlyTheHeldJobOfItsOwnSenderWhenIdsRepeat) {
    // Two held files of different runs that were given the same id.
    JobStore::Job held = storeJob(JobState::held);
    const model::HeldJob mine = holdFile(held.id, "mine");
    // Filled in by hand because holdFile gives its files the identity of `device`.
    model::HeldJob theirs;
    theirs.ippJobID = held.id;
    theirs.jobName = "theirs";
    theirs.mac = otherDevice.mac;
    theirs.ip = otherDevice.ip;
    theirs.printerID = "p";
    theirs.documentFile = theirs.id + ".doc";
    ASSERT_TRUE(world.config.saveHeldJob(theirs, "their document"));

    EXPECT_EQ(queries.cancelJob(held.id, otherDevice, false), CancelResult::canceled);
    const auto left = world.config.heldJobs();
    ASSERT_EQ(left.size(), 1u);
    // The file of the device that did not ask must be the one that is left, although both carry
    // the canceled id.
    EXPECT_EQ(left[0].id, mine.id);

    // An approved sender's new job under an id that an old held file carries.
    JobStore::Job fresh = storeJob(JobState::pending);
    // The copy keeps the identity of `device` but gets a new id and document name, so that saving
    // it does not replace `mine`.
    model::HeldJob old = mine;
    old.id = model::makeUUIDString();
    old.documentFile = old.id + ".doc";
    old.ippJobID = fresh.id;
    ASSERT_TRUE(world.config.saveHeldJob(old, "old document"));
    EXPECT_EQ(queries.cancelJob(fresh.id, otherDevice, true), CancelResult::canceled);
    // Approval covers the fresh job, not another sender's held file that happens to share its id:
    // `mine` and `old` both remain.
    EXPECT_EQ(world.config.heldJobs().size(), 2u);
}

TEST_F(JobQueriesTest, JobsThatArePrintingOrFinishedAreLeftAlone) {
    for (JobState state : {JobState::processing, JobState::completed, JobState::stopped, JobState::canceled}) {
        JobStore::Job job = storeJob(state);
        // Even an approved sender is turned down here, for the state is what decides.
        EXPECT_EQ(queries.cancelJob(job.id, device, true), CancelResult::notCancellable);
        EXPECT_EQ(world.jobs->job(job.id)->state, state);
    }
    EXPECT_EQ(queries.cancelJob(987654, device, true), CancelResult::unknown);
}

TEST_F(JobQueriesTest, IdleCreateJobEntriesAreDroppedAndTheirJobsCanceled) {
    LogCapture log;
    auto now = PendingJobs::Clock::time_point{};
    // The store reads `now` by reference, so adding to the variable lets time pass without
    // waiting.
    PendingJobs pending(PendingJobs::Limits{}, [&] { return now; });
    // The fixture's queries look at world.pending; this store with its own clock needs queries of
    // its own.
    JobQueries q(*world.jobs, world.config, world.history, pending);
    JobStore::Job job = storeJob(JobState::pending);
    PendingJob entry;
    entry.job = job;
    pending.add(entry);
    // With the default limits the entry outlives 29 idle minutes but not 30, so the boundary
    // itself already counts as too long.
    now += std::chrono::minutes(29);
    q.expireIdlePendingJobs();
    EXPECT_EQ(world.jobs->job(job.id)->state, JobState::pending);
    now += std::chrono::minutes(1);
    q.expireIdlePendingJobs();
    EXPECT_EQ(pending.size(), 0u);
    EXPECT_EQ(world.jobs->job(job.id)->state, JobState::canceled);
    EXPECT_TRUE(log.contains("[Print] job " + std::to_string(job.id) + ": no document arrived in time — canceled"));
}

} // namespace
} // namespace brevanto::server
