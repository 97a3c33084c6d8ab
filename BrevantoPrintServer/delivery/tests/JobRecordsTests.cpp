/*
 * Checks that a job's history record, its action issues and the per-printer error table stay in
 * step while deliveries start, fail, are retried and complete. The fixture joins one JobRecords to
 * a store in a temporary directory, an action log and an error table, and drives time from a clock
 * the tests set by hand. A job test begins a record, ends it through the failed or completed call,
 * then reads it back from the store by id, so it judges what was saved. The last tests use the log
 * and the table without any records, once from several threads together.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

#include "BrevantoPrintServer/delivery/JobRecords.h"
#include "platform/files/Files.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::server;
using namespace std::chrono_literals;

namespace {

// The clock lambdas capture this, so a Fixture must stay where it was built and can't be copied or
// moved. Member order matters too: dir is built before the store that uses its path and destroyed
// after it, and records comes after the three objects it is given.
struct Fixture {
    test::TempDir dir;
    // Both the store and the records read this value at call time, so adding to it moves their
    // clock forward at once.
    WallTime now = std::chrono::system_clock::from_time_t(1'790'000'000);
    JobHistoryStore store{dir.path(), [this] { return now; }};
    JobActionLog actionLog;
    LastDeliveryErrors errors;
    JobRecords records{store, actionLog, errors, [this] { return now; }};
    model::PrinterConfig printer;

    Fixture() {
        printer.id = "P-1";
        printer.name = "Shipping Desk";
    }

    // What the road does after a failed delivery.
    JobRecord fail(const JobRecord& r, const std::string& message, std::int64_t attempts) {
        // Only the file name is recorded here, formed as the id plus ".bin"; this helper writes no
        // payload. The result is dereferenced unchecked, so r must still be in the store.
        records.recordJobFailed(r, "transmit", message, attempts, r.id + ".bin");
        return *store.findRecord(r.id);
    }
};

// The span points into s and copies nothing, so the string has to outlive the call that reads it.
// A temporary is fine as a direct argument because it lives to the end of the full expression.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace

TEST(JobRecords, NewRecordsAreSavedPrintingWithFreshIds) {
    Fixture f;
    auto a = f.records.beginJobRecord("Order 1", f.printer);
    // Name, printer and clock are the same as for the first record, so the ids can't be derived
    // from them.
    auto b = f.records.beginJobRecord("Order 1", f.printer);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.id.size(), 36u);
    // Upper-casing a copy must change nothing, so hex letters in the id have to be capitals
    // already. The 36 characters above match a hyphenated UUID, 32 digits and 4 hyphens.
    EXPECT_EQ(a.id, [&] { std::string u = a.id; for (char& c : u) c = static_cast<char>(std::toupper(c)); return u; }());
    EXPECT_EQ(a.printerID, "P-1");
    EXPECT_EQ(a.printerName, "Shipping Desk");
    EXPECT_EQ(a.name, "Order 1");
    EXPECT_EQ(a.submitted, f.now);
    EXPECT_FALSE(a.finished);
    EXPECT_EQ(a.state, JobRecord::State::printing);
    EXPECT_EQ(a.attempts, 0);
    EXPECT_FALSE(a.payloadFile);
    EXPECT_FALSE(a.actionIssues);
    EXPECT_FALSE(a.reprintFile);
    // Compares the whole record, so every field the caller got back must also be what was saved.
    EXPECT_EQ(f.store.findRecord(a.id), a);
    EXPECT_EQ(f.store.records().size(), 2u);
}

// Passing the id of an existing record reopens it in place. State, reason and message are reset
// for the new run, while the end time, attempts and payload file of the failed run stay until the
// next ending replaces them.
TEST(JobRecords, ReopeningAFailedRecordKeepsItsHistoryUntilItEndsAgain) {
    Fixture f;
    auto first = f.records.beginJobRecord("Order 2", f.printer);
    auto failedAt = f.now;
    auto failed = f.fail(first, "unreachable: Connection refused", 3);

    // Time and printer name are changed first so that a kept value can be told from a fresh one:
    // finished must still equal failedAt, not the clock an hour later.
    f.now += 1h;
    f.printer.name = "Renamed Desk";
    auto reopened = f.records.beginJobRecord("ignored", f.printer, failed.id);
    EXPECT_EQ(reopened.id, failed.id);
    EXPECT_EQ(reopened.state, JobRecord::State::printing);
    EXPECT_EQ(reopened.reason, "");
    EXPECT_EQ(reopened.message, "");
    EXPECT_EQ(reopened.finished, failedAt);
    EXPECT_EQ(reopened.attempts, 3);
    EXPECT_EQ(reopened.payloadFile, failed.id + ".bin");
    EXPECT_EQ(reopened.submitted, first.submitted);
    EXPECT_EQ(reopened.printerName, "Shipping Desk");
    EXPECT_EQ(reopened.name, "Order 2");
    EXPECT_EQ(f.store.findRecord(failed.id), reopened);
    // Still one record, so reopening updated the entry and did not append a second.
    EXPECT_EQ(f.store.records().size(), 1u);

    // An id that is no longer in the history starts a new record.
    auto fresh = f.records.beginJobRecord("Order 3", f.printer, std::string("0000-gone"));
    // The unknown id is not adopted; the new record gets its own and takes the printer's current
    // name.
    EXPECT_NE(fresh.id, "0000-gone");
    EXPECT_EQ(fresh.printerName, "Renamed Desk");
    EXPECT_EQ(f.store.records().size(), 2u);
}

TEST(JobRecords, CompletedAfterTwoFailedRunsAndTheFailureTable) {
    Fixture f;
    auto r = f.records.beginJobRecord("Order 4", f.printer);
    r = f.fail(r, "timed out", 3);
    // The empty name does no harm, because a reopened record keeps the name it was created with.
    r = f.records.beginJobRecord("", f.printer, r.id);
    r = f.fail(r, "unreachable: No route to host", 3);
    // The second failure's text has replaced "timed out"; the table holds one message per printer.
    EXPECT_EQ(f.errors.read("P-1"), "unreachable: No route to host");
    EXPECT_FALSE(f.errors.read("P-2"));

    r = f.records.beginJobRecord("", f.printer, r.id);
    f.now += 5min;
    const std::string payload = "^XA^FDwrapped^FS^XZ";
    // The attempts given here replace the stored count. After two failed runs of 3 the record ends
    // with 2, not 8.
    f.records.recordJobCompleted(r, 2, bytesOf(payload));
    auto saved = f.store.findRecord(r.id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->state, JobRecord::State::completed);
    EXPECT_EQ(saved->attempts, 2);
    EXPECT_EQ(saved->finished, f.now);
    EXPECT_EQ(saved->reason, "");
    EXPECT_EQ(saved->message, "");
    EXPECT_FALSE(saved->payloadFile);
    // The payload kept for a retry is dropped from the record and a reprint copy is named instead.
    // Both names are built from the id, so the field tells which one is meant.
    EXPECT_EQ(saved->reprintFile, r.id + ".bin");
    EXPECT_EQ(f.store.loadReprintPayload(r.id + ".bin"), payload);
    // Completing clears the printer's remembered error; other printers keep theirs.
    EXPECT_FALSE(f.errors.read("P-1"));
}

TEST(JobRecords, FailedRecordKeepsItsIdentityAndSetsThePrintersError) {
    Fixture f;
    auto r = f.records.beginJobRecord("Order 9", f.printer);
    f.now += 7s;
    // A job that fails before any delivery attempt has a count of 0 and no payload name, and still
    // sets the printer's error.
    f.records.recordJobFailed(r, "convert", "Unsupported language: XYZ", 0, std::nullopt);
    auto saved = f.store.findRecord(r.id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->state, JobRecord::State::failed);
    EXPECT_EQ(saved->reason, "convert");
    EXPECT_EQ(saved->message, "Unsupported language: XYZ");
    EXPECT_EQ(saved->attempts, 0);
    EXPECT_EQ(saved->finished, f.now);
    EXPECT_EQ(saved->submitted, r.submitted);
    EXPECT_FALSE(saved->payloadFile);
    EXPECT_EQ(f.errors.read("P-1"), "Unsupported language: XYZ");
}

TEST(JobRecords, CompletedWithoutPayloadAndTheOtherPrintersErrorStays) {
    Fixture f;
    // P-9 is not the printer of this job, so completing a job on P-1 must leave its entry alone.
    f.errors.set("P-9", "Connection type usb is not supported");
    auto r = f.records.beginJobRecord("PDF job", f.printer);
    // Planted in the record passed in, to show that completing without a payload clears the field
    // and doesn't carry an old name through.
    r.reprintFile = "stale.bin";
    f.records.recordJobCompleted(r, 1, std::nullopt);
    auto saved = f.store.findRecord(r.id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->attempts, 1);
    EXPECT_FALSE(saved->reprintFile);
    EXPECT_EQ(f.errors.read("P-9"), "Connection type usb is not supported");
}

TEST(JobRecords, UnwritableReprintCopyStillCompletesTheRecord) {
    Fixture f;
    auto r = f.records.beginJobRecord("Order 5", f.printer);
    // A file where the "reprint" folder should be.
    ASSERT_TRUE(files::atomicWrite(f.store.reprintFolder(), "x"));
    f.records.recordJobCompleted(r, 1, bytesOf(std::string("bytes")));
    auto saved = f.store.findRecord(r.id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->state, JobRecord::State::completed);
    // The copy can't be saved under a path that is a regular file, so no name is recorded for it.
    // Losing the reprint copy must not turn a delivered job into a failed one.
    EXPECT_FALSE(saved->reprintFile);
}

TEST(JobRecords, ActionIssuesAccumulateOverRunsOldestFirst) {
    Fixture f;
    auto r = f.records.beginJobRecord("Order 6", f.printer);
    f.actionLog.setJobName(7, "Order 6");
    f.actionLog.recordIssue(7, "save", "Archive", "Couldn't write a.pdf: Permission denied");
    f.actionLog.recordIssue(7, "email", "Mail office", "no account");
    f.records.attachActionIssues(r.id, 7);
    EXPECT_EQ(f.actionLog.jobName(7), ""); // taken together with the issues

    r = f.records.beginJobRecord("", f.printer, r.id);
    // The second run has another job number, 9, and no name was set for it; issues are gathered by
    // number and attached to the same record id.
    f.actionLog.recordIssue(9, "script", "Notify", "exit status 2");
    f.records.attachActionIssues(r.id, 9);
    auto saved = f.store.findRecord(r.id);
    ASSERT_TRUE(saved && saved->actionIssues);
    // Each issue is stored as kind, name and message joined by bars. Comparing the whole vector
    // checks the order as well: both entries of run 7 come before the one of run 9.
    EXPECT_EQ(*saved->actionIssues,
              (std::vector<std::string>{"save|Archive|Couldn't write a.pdf: Permission denied", "email|Mail office|no account",
                                        "script|Notify|exit status 2"}));
}

TEST(JobRecords, NoIssuesLeavesTheHistoryFileAlone) {
    Fixture f;
    auto r = f.records.beginJobRecord("Order 7", f.printer);
    struct stat before {};
    ASSERT_EQ(::stat(f.store.historyPath().c_str(), &before), 0);
    // Leaves a gap between the two looks at the file, so that a rewrite would show in its
    // modification time.
    std::this_thread::sleep_for(20ms);
    // Nothing was logged under 11, so there is nothing to save.
    f.records.attachActionIssues(r.id, 11);
    struct stat after {};
    ASSERT_EQ(::stat(f.store.historyPath().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino); // an atomic rewrite would make a new inode
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    // Issues for a record that has left the history are dropped.
    f.actionLog.recordIssue(12, "save", "Archive", "x");
    f.records.attachActionIssues("no-such-record", 12);
    // The issues were taken out of the log even though no record could receive them, so they can't
    // surface later under the same number.
    EXPECT_TRUE(f.actionLog.takeIssues(12).empty());
    EXPECT_FALSE(f.store.findRecord("no-such-record"));
}

TEST(JobActionLog, TakeIssuesReturnsThemOnceAndForgetsTheName) {
    JobActionLog log;
    EXPECT_EQ(log.jobName(1), "");
    EXPECT_TRUE(log.takeIssues(1).empty());
    log.setJobName(1, "Invoice.pdf");
    log.recordIssue(1, "save", "To folder", "Couldn't write x");
    // A bar inside a name is not escaped. This entry becomes "shortcut|Tag | it|not found", which
    // would split into four parts, so readers can't count on exactly two separators.
    log.recordIssue(1, "shortcut", "Tag | it", "not found");
    log.recordIssue(2, "email", "Other", "job 2 keeps its own");
    EXPECT_EQ(log.jobName(1), "Invoice.pdf");
    EXPECT_EQ(log.takeIssues(1), (std::vector<std::string>{"save|To folder|Couldn't write x", "shortcut|Tag | it|not found"}));
    EXPECT_TRUE(log.takeIssues(1).empty());
    EXPECT_EQ(log.jobName(1), "");
    EXPECT_EQ(log.takeIssues(2), std::vector<std::string>{"email|Other|job 2 keeps its own"});
}

TEST(JobActionLog, SafeFromManyThreads) {
    JobActionLog log;
    std::vector<std::thread> threads;
    // Each thread writes under its own job number while all share one log. The order within a job
    // is thus set by a single thread, which lets the checks below expect 0 first and 499 last.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 500; ++i) {
                log.setJobName(t, "job");
                log.recordIssue(t, "save", "a", std::to_string(i));
                (void)log.jobName(t);
            }
        });
    // All writers must be finished before the log is read, or the counts could fall short of 500.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) {
        auto issues = log.takeIssues(t);
        ASSERT_EQ(issues.size(), 500u);
        EXPECT_EQ(issues.front(), "save|a|0");
        EXPECT_EQ(issues.back(), "save|a|499");
    }
}

TEST(LastDeliveryErrors, SetReadRemove) {
    LastDeliveryErrors table;
    EXPECT_FALSE(table.read("A"));
    table.set("A", "timed out");
    table.set("A", "unreachable: Connection refused");
    table.set("B", "no host in ");
    EXPECT_EQ(table.read("A"), "unreachable: Connection refused");
    table.remove("A");
    // Removing an entry that is already gone is allowed and changes nothing.
    table.remove("A");
    EXPECT_FALSE(table.read("A"));
    EXPECT_EQ(table.read("B"), "no host in ");
    EXPECT_EQ(&lastDeliveryErrors(), &LastDeliveryErrors::shared());
}
