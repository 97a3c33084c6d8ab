// The app's retry, cancel and reprint markers, carried out by the monitor's
// tick against real stores in a fresh home, with deliveries to loopback
// printers (the retries without their waits).
#include "MonitorTestSupport.h"

#include <algorithm>

#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"

namespace brevanto::server {
namespace {

using namespace monitortest;
using Command = JobHistoryStore::Command;
using State = JobRecord::State;

// Drives the monitor's marker pass from a posted marker to its traces: the record, the pending and
// held files, the printer's stored error, the log and the bytes a loopback printer received. The
// helpers build the starting points, a failed job with kept bytes, a completed job with a reprint
// copy and a job waiting on a hold, each joined to its files by the names stored in the record. A
// test saves its printers, posts markers and then runs one pass on the monitor's queue. The last
// test does the same in a child process, with its own world and monitor, because it needs folder
// permissions that really bind.
class CommandMarkerTest : public MonitorFixture {
protected:
    // A job whose three sends failed, its bytes kept in "pending".
    JobRecord failedJob(const model::PrinterConfig& printer, const std::string& bytes, std::string name = "label.pdf",
                        std::optional<std::string> id = std::nullopt) {
        JobRecord r = baseRecord(printer, std::move(name));
        // The id has to be final before the bytes are saved, because savePendingDocument is given
        // it. A caller passes its own when the markers were posted before the record existed.
        if (id) r.id = *id;
        r.state = State::failed;
        r.reason = "transmit";
        r.message = "Connection refused";
        r.attempts = 3;
        r.payloadFile = world.jobs->savePendingDocument(bytes, r.id);
        EXPECT_TRUE(r.payloadFile);
        world.history.upsert(r);
        // The printer carries the same error text as the record, so a test can see whether a later
        // delivery clears or replaces it.
        world.errors.set(printer.id, r.message);
        return r;
    }
    // A printed job with its reprint copy.
    JobRecord completedJob(const model::PrinterConfig& printer, const std::string& bytes,
                           std::string name = "label.pdf") {
        JobRecord r = baseRecord(printer, std::move(name));
        r.state = State::completed;
        r.attempts = 1;
        // The record keeps the name the store returns, and that name is what loadReprintPayload
        // later takes.
        r.reprintFile = world.history.storeReprintPayload(bytes, r.id);
        EXPECT_TRUE(r.reprintFile);
        world.history.upsert(r);
        return r;
    }
    // A job waiting for its offline printer: its record and its held job.
    std::pair<JobRecord, model::HeldJob> offlineJob(const model::PrinterConfig& printer) {
        JobRecord r = baseRecord(printer, "waiting.pdf");
        // baseRecord fills in a finish time, which a job still waiting must not have.
        r.finished = std::nullopt;
        r.state = State::waiting;
        r.reason = "offline";
        world.history.upsert(r);
        model::HeldJob held;
        held.jobName = r.name;
        held.printerID = printer.id;
        held.documentFile = held.id + ".pdf";
        held.holdReason = "offline";
        // This id joins the hold to its record: releasing or cancelling one has to find the other.
        // The helper creates no IPP job, so number 7 is known only from the hold.
        held.recordID = r.id;
        held.ippJobID = 7;
        EXPECT_TRUE(world.config.saveHeldJob(held, labelPDF()));
        return {r, held};
    }
    JobRecord baseRecord(const model::PrinterConfig& printer, std::string name) {
        JobRecord r;
        r.id = model::makeUUIDString();
        r.printerID = printer.id;
        r.printerName = printer.name;
        r.name = std::move(name);
        // stored() is in whole seconds, as the files keep times, so a record read back compares
        // equal to the one built here.
        r.submitted = stored() - 1h;
        r.finished = stored() - 1h;
        return r;
    }
    void post(Command command, const std::string& id) { world.history.postCommand(command, id); }
    void tick() {
        // The pass runs synchronously on the monitor's queue, so its effects on records and files
        // can be checked as soon as tick() returns.
        onQueue([&] { monitor->handleCommandMarkers(); });
    }
    JobRecord record(const std::string& id) {
        auto r = world.history.findRecord(id);
        // A missing record fails the test here but yields an empty one, so the caller's
        // comparisons still run instead of reading an empty optional.
        EXPECT_TRUE(r) << id;
        return r.value_or(JobRecord{});
    }
    std::vector<std::string> markersLeft() { return filesIn(world.history.commandsFolder()); }
};

TEST_F(CommandMarkerTest, RetrySendsTheKeptBytesAsTheyAreAndCompletesTheSameRecord) {
    LoopbackPrinter printer;
    const auto dock = rawTCPPrinter("dock", printer.address());
    world.savePrinters({dock});
    const std::string bytes = "^XA^FDkept bytes^FS^XZ";
    const JobRecord failed = failedJob(dock, bytes);
    // With the record made at T, its times are T - 3600 s and the retry must finish at T + 5 s.
    // That tells the injected clock at the tick from both the old finish time and the time of
    // setup.
    advance(5s);

    post(Command::retry, failed.id);
    tick();

    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs(), std::vector<std::string>{bytes}); // no conversion, no custom commands
    const JobRecord r = record(failed.id);
    EXPECT_EQ(r.state, State::completed);
    EXPECT_EQ(r.reason, "");
    EXPECT_EQ(r.message, "");
    // The count covers this sending alone: the 3 failed attempts are replaced by 1, not raised to
    // 4.
    EXPECT_EQ(r.attempts, 1);
    EXPECT_EQ(r.submitted, failed.submitted);
    EXPECT_EQ(r.finished, stored());
    EXPECT_FALSE(r.payloadFile);
    // After success the bytes live on only as the reprint copy; the pending file would otherwise
    // stay behind with no record naming it.
    EXPECT_FALSE(fs::exists(world.jobs->pendingDirectory() / *failed.payloadFile));
    ASSERT_TRUE(r.reprintFile);
    EXPECT_EQ(world.history.loadReprintPayload(*r.reprintFile), bytes);
    EXPECT_FALSE(world.errors.read("dock"));
    EXPECT_EQ(world.history.records().size(), 1u);
    EXPECT_TRUE(markersLeft().empty());
    // No IPP job, no printer state, no notification.
    EXPECT_TRUE(world.jobs->allJobs().empty());
    EXPECT_TRUE(noticesSoFar().empty());
    EXPECT_TRUE(log.contains("[Print] retry of label.pdf: Network transmit OK")) << log.all();
}

TEST_F(CommandMarkerTest, ARetryThatFailsAgainKeepsTheSameFileForTheNext) {
    RefusingPrinter refusing;
    const auto dock = rawTCPPrinter("dock", refusing.address());
    world.savePrinters({dock});
    const JobRecord failed = failedJob(dock, "^XA^XZ");
    // failedJob left an error on the printer. Removing it means the error read after the tick can
    // only have been set by the failed retry.
    world.errors.remove("dock");
    advance(10s);

    post(Command::retry, failed.id);
    tick();

    const JobRecord r = record(failed.id);
    EXPECT_EQ(r.state, State::failed);
    EXPECT_EQ(r.reason, "transmit");
    EXPECT_NE(r.message, "");
    // The helper's made-up "Connection refused" must give way to what this sending really met,
    // which shows that the message was written anew.
    EXPECT_NE(r.message, failed.message);
    // A retry makes a full round of three sends and counts only those: 3 again, not 6.
    EXPECT_EQ(r.attempts, 3);
    EXPECT_EQ(r.finished, stored());
    // The file is kept under its old name and not saved a second time, so repeated failures do not
    // pile up copies in the pending folder.
    EXPECT_EQ(r.payloadFile, failed.payloadFile);
    EXPECT_EQ(readAll(world.jobs->pendingDirectory() / *r.payloadFile), "^XA^XZ");
    EXPECT_EQ(world.errors.read("dock"), r.message);

    // The printer answers again (at another address): the next retry goes through.
    LoopbackPrinter printer;
    // The record knows its printer only by the id "dock". Saving a new address under that id is
    // enough, because the retry takes the address from the current configuration.
    world.savePrinters({rawTCPPrinter("dock", printer.address())});
    post(Command::retry, failed.id);
    tick();
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(record(failed.id).state, State::completed);
}

// The kept bytes are in the user's spool, where anything can take their
// place: a FIFO is not waited on, a link to /dev/zero is not read and a file
// past a job's size is not read at all. The retry sends nothing and leaves
// the record as it was, the refusal told once however often it is retried;
// once real bytes are back, the retry goes through.
TEST_F(CommandMarkerTest, ARetryOfBytesThatAreNoPlainFileSendsNothingAndTellsItOnce) {
    LoopbackPrinter printer;
    const auto dock = rawTCPPrinter("dock", printer.address());
    world.savePrinters({dock});
    // One printer serves every turn of the loop, so its job count grows by one per kind: 0
    // expected during the first refusals, 1 during the second, and so on.
    std::size_t sent = 0;
    for (const auto kind : test::hostileFiles()) {
        SCOPED_TRACE(test::hostileFileName(kind));
        const JobRecord failed = failedJob(dock, "^XA^XZ");
        const fs::path kept = world.jobs->pendingDirectory() / *failed.payloadFile;
        // The size given is one byte past the limit, the smallest that must be refused as too
        // large.
        ASSERT_TRUE(test::makeHostileFile(kind, kept, JobStore::maxPendingDocumentBytes + 1));
        for (int i = 0; i < 3; ++i) {
            post(Command::retry, failed.id);
            tick();
        }
        // The whole record is compared: a refused read changes neither state, attempts, finish
        // time nor the name of the kept file.
        EXPECT_EQ(record(failed.id), failed);
        EXPECT_EQ(printer.jobs().size(), sent);
        EXPECT_TRUE(markersLeft().empty());
        // Three retries, one line. The path contains this turn's fresh record id, so lines from
        // earlier kinds are not counted.
        EXPECT_EQ(log.starting("[Queue] Couldn't read " + kept.string() + ": it is ").size(), 1u) << log.all();

        // A plain file goes under the same name, and the untouched record still points to it, so
        // no new record is needed for the retry to work.
        ASSERT_TRUE(files::atomicWrite(kept, "^XA^FDback^FS^XZ"));
        post(Command::retry, failed.id);
        tick();
        ASSERT_TRUE(printer.waitForJobs(++sent));
        EXPECT_EQ(printer.jobs().back(), "^XA^FDback^FS^XZ");
        EXPECT_EQ(record(failed.id).state, State::completed);
    }
}

TEST_F(CommandMarkerTest, RetryOfAJobWaitingForItsPrinterPrintsItNowEvenWhileTheProbeFails) {
    LoopbackPrinter printer;
    const auto dock = rawTCPPrinter("dock", printer.address());
    world.savePrinters({dock});
    const auto [waiting, held] = offlineJob(dock);
    // The id "dock" is not among the answering ones, so the probe says no although the loopback
    // printer does listen. The delivery below therefore shows that a retry does not wait for the
    // probe.
    EXPECT_FALSE(reachability->isReachable(dock)); // nothing answers the probe

    post(Command::retry, waiting.id);
    tick();

    ASSERT_TRUE(printer.waitForJobs(1));
    // The hold keeps a PDF that is converted on release, so only the start of a label is looked
    // for. A retry of kept bytes, by contrast, is compared byte for byte.
    EXPECT_NE(printer.jobs()[0].find("^XA"), std::string::npos);
    EXPECT_TRUE(world.config.heldJobs().empty());
    const JobRecord r = record(waiting.id);
    EXPECT_EQ(r.state, State::completed);
    EXPECT_EQ(r.submitted, waiting.submitted);
    EXPECT_TRUE(log.contains("[Queue] printer back online — releasing waiting.pdf → Dock Printer")) << log.all();
    // The hold alone carried number 7, and the release reports its outcome under that number.
    ASSERT_TRUE(world.jobs->job(7));
    EXPECT_EQ(world.jobs->job(7)->state, JobState::completed);
}

TEST_F(CommandMarkerTest, CancelEndsAnyRecordAndDropsItsHoldAndBytes) {
    LoopbackPrinter printer;
    const auto dock = rawTCPPrinter("dock", printer.address());
    world.savePrinters({dock});
    const JobRecord done = completedJob(dock, "^XA^FDdone^FS^XZ", "done.pdf");
    const JobRecord failed = failedJob(dock, "^XA^FDfailed^FS^XZ", "failed.pdf");
    const auto [waiting, held] = offlineJob(dock);
    advance(3s);

    // The three markers concern different jobs, so the order in which the folder lists them makes
    // no difference to the result.
    for (const auto* r : {&done, &failed, &waiting}) post(Command::cancel, r->id);
    tick();

    for (const auto* before : {&done, &failed, &waiting}) {
        SCOPED_TRACE(before->name);
        const JobRecord r = record(before->id);
        EXPECT_EQ(r.state, State::cancelled);
        EXPECT_EQ(r.finished, stored());
        EXPECT_EQ(r.reason, "");
        EXPECT_EQ(r.message, "");
        EXPECT_FALSE(r.payloadFile);
        // Cancelling sends nothing, so the counts stay as they were, 1 for the completed job and 3
        // for the failed one.
        EXPECT_EQ(r.attempts, before->attempts);
        EXPECT_EQ(r.submitted, before->submitted);
        EXPECT_EQ(r.reprintFile, before->reprintFile); // a completed job can still be reprinted
        EXPECT_TRUE(log.contains("[Queue] job " + before->name + " cancelled")) << log.all();
    }
    // The record no longer names the pending file, so it has to go in the same step or nothing
    // would lead to it any more.
    EXPECT_FALSE(fs::exists(world.jobs->pendingDirectory() / *failed.payloadFile));
    // The held job and its document are gone: it is never released.
    EXPECT_TRUE(world.config.heldJobs().empty());
    EXPECT_TRUE(filesIn(world.config.heldFolder()).empty());
    // The result is ignored on purpose: the wait only gives a wrongly sent job 200 ms to arrive
    // before the list is checked for being empty.
    printer.waitForJobs(1, 200ms);
    EXPECT_TRUE(printer.jobs().empty());
}

TEST_F(CommandMarkerTest, ReprintSendsTheCopyAgainAsANewJob) {
    LoopbackPrinter printer;
    const auto dock = rawTCPPrinter("dock", printer.address());
    world.savePrinters({dock});
    const JobRecord old = completedJob(dock, "^XA^FDagain^FS^XZ", "Invoice 7.pdf");
    advance(2s);

    post(Command::reprint, old.id);
    tick();

    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs()[0], "^XA^FDagain^FS^XZ");
    const auto all = world.history.records();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(record(old.id), old); // the old record keeps everything
    // No order of the two records is assumed: the copy is whichever one does not have the old id.
    const JobRecord& copy = all.front().id == old.id ? all.back() : all.front();
    EXPECT_NE(copy.id, old.id);
    EXPECT_EQ(copy.name, "Invoice 7.pdf");
    EXPECT_EQ(copy.printerID, "dock");
    EXPECT_EQ(copy.printerName, "Dock Printer");
    EXPECT_EQ(copy.state, State::completed);
    // The new job is submitted at the tick, while the old record's time lies more than an hour
    // back.
    EXPECT_EQ(copy.submitted, stored());
    EXPECT_EQ(copy.attempts, 1);
    ASSERT_TRUE(copy.reprintFile);
    // The new record gets a copy of its own with the same bytes, so the two records do not share
    // one file.
    EXPECT_NE(copy.reprintFile, old.reprintFile);
    EXPECT_EQ(world.history.loadReprintPayload(*copy.reprintFile), "^XA^FDagain^FS^XZ");
    EXPECT_TRUE(log.contains("[Queue] reprinted Invoice 7.pdf on Dock Printer: OK")) << log.all();
    // The sending says which job it reprints; a network printer gets the job's name.
    EXPECT_TRUE(log.contains("[Print] reprint of Invoice 7.pdf: Network transmit OK")) << log.all();
    // A reprint belongs to no IPP job, so its log lines must not show a zero where a job number
    // would stand.
    EXPECT_FALSE(log.contains("job 0")) << log.all();
}

TEST_F(CommandMarkerTest, AReprintThatIsNotSentKeepsItsBytesForARetry) {
    RefusingPrinter refusing;
    const auto dock = rawTCPPrinter("dock", refusing.address());
    world.savePrinters({dock});
    const JobRecord old = completedJob(dock, "^XA^FDagain^FS^XZ");

    post(Command::reprint, old.id);
    tick();

    const auto all = world.history.records();
    ASSERT_EQ(all.size(), 2u);
    const JobRecord& copy = all.front().id == old.id ? all.back() : all.front();
    EXPECT_EQ(copy.state, State::failed);
    EXPECT_EQ(copy.reason, "transmit");
    EXPECT_EQ(copy.attempts, 3);
    // The unsent bytes are saved to the pending folder under the new record's id, which makes the
    // copy an ordinary failed job that a retry marker can pick up.
    EXPECT_EQ(copy.payloadFile, copy.id + ".bin");
    EXPECT_EQ(readAll(world.jobs->pendingDirectory() / (copy.id + ".bin")), "^XA^FDagain^FS^XZ");
    EXPECT_EQ(world.errors.read("dock"), copy.message);
    EXPECT_TRUE(log.contains("[Queue] reprinted label.pdf on Dock Printer: " + copy.message)) << log.all();
    // The failure belongs to the new record alone; the old one stays completed with its own
    // reprint copy.
    EXPECT_EQ(record(old.id), old);
}

TEST_F(CommandMarkerTest, MarkersThatCannotBeCarriedOutAreDroppedWithoutATrace) {
    LoopbackPrinter printer;
    const auto dock = rawTCPPrinter("dock", printer.address());
    world.savePrinters({dock});
    // This printer is never saved to the configuration, so its two records name an id that cannot
    // be found, although the address itself would answer.
    const auto gone = rawTCPPrinter("gone", printer.address());
    const JobRecord orphanFailed = failedJob(gone, "^XA^XZ", "orphan failed");
    const JobRecord orphanDone = completedJob(gone, "^XA^XZ", "orphan done");
    const JobRecord done = completedJob(dock, "^XA^XZ", "done"); // nothing to retry
    JobRecord unreadable = failedJob(dock, "^XA^XZ", "payload deleted");
    // The record still names the file, so this retry passes the check for a name and fails only on
    // reading.
    fs::remove(world.jobs->pendingDirectory() / *unreadable.payloadFile);
    // Names in a record are plain file names or nothing: none of these is read.
    ASSERT_TRUE(files::atomicWrite(world.jobs->directory() / "outside.bin", "^XA^FDoutside^FS^XZ"));
    JobRecord escaping = failedJob(dock, "^XA^XZ", "escaping payload");
    escaping.payloadFile = "../outside.bin";
    // The id is unchanged, so this second upsert replaces the record just made and alters only the
    // payload name.
    world.history.upsert(escaping);
    JobRecord noCopy = done;
    // A fresh id is needed before the upsert, or the record would overwrite "done", from which it
    // was copied. The two variants below do the same.
    noCopy.id = model::makeUUIDString();
    noCopy.name = "without a copy";
    noCopy.reprintFile = std::nullopt;
    world.history.upsert(noCopy);
    JobRecord sweptCopy = noCopy;
    sweptCopy.id = model::makeUUIDString();
    sweptCopy.name = "copy swept";
    // The name has the plain form of a real copy, but nothing was stored under it.
    sweptCopy.reprintFile = sweptCopy.id + ".bin";
    world.history.upsert(sweptCopy);
    JobRecord escapingCopy = noCopy;
    escapingCopy.id = model::makeUUIDString();
    escapingCopy.name = "escaping copy";
    escapingCopy.reprintFile = "../history.json";
    world.history.upsert(escapingCopy);
    // Taken after all the setup and before the first marker, so equality afterwards shows that no
    // record was changed, added or removed.
    const auto before = world.history.records();
    const auto errorsBefore = world.errors.read("dock");

    post(Command::retry, "no such record");
    post(Command::cancel, "no such record");
    post(Command::retry, orphanFailed.id);
    post(Command::reprint, orphanDone.id);
    post(Command::retry, done.id);
    post(Command::retry, unreadable.id);
    post(Command::retry, escaping.id);
    post(Command::reprint, noCopy.id);
    post(Command::reprint, sweptCopy.id);
    post(Command::reprint, escapingCopy.id);
    // A file in the folder that is no command at all has to be cleared away too, or it would be
    // met again at every tick.
    ASSERT_TRUE(files::atomicWrite(world.history.commandsFolder() / "print-everything", ""));
    tick();

    EXPECT_EQ(world.history.records(), before);
    EXPECT_EQ(world.errors.read("dock"), errorsBefore);
    EXPECT_TRUE(markersLeft().empty());
    EXPECT_TRUE(fs::exists(world.jobs->directory() / "outside.bin"));
    printer.waitForJobs(1, 200ms);
    EXPECT_TRUE(printer.jobs().empty());
    // The refusals leave no queue line either, unlike a reprint that was tried and failed, which
    // does log one.
    EXPECT_FALSE(log.contains("[Queue]")) << log.all();
}

// The markers of one tick are carried out in the order the folder lists
// them. A retry listed before a cancel of the same job sends the job and
// then cancels its record; a name is found for which this folder lists the
// retry first.
TEST_F(CommandMarkerTest, RetryThenCancelOfOneJobInOneTick) {
    LoopbackPrinter printer;
    const auto dock = rawTCPPrinter("dock", printer.address());
    world.savePrinters({dock});
    // Reads the real listing, since its order belongs to the file system and cannot be taken from
    // the names. It is false too if the folder cannot be read or either marker is absent.
    auto listedRetryFirst = [&](const std::string& id) {
        auto listing = files::listDirectory(world.history.commandsFolder());
        if (!listing) return false;
        std::vector<std::string> names;
        for (const auto& e : *listing) names.push_back(e.name);
        const auto retry = std::find(names.begin(), names.end(), "retry-" + id);
        const auto cancel = std::find(names.begin(), names.end(), "cancel-" + id);
        return retry != names.end() && cancel != names.end() && retry < cancel;
    };
    std::optional<std::string> id;
    // The listing may depend on the name or on which file was created first, so up to 40 names are
    // tried in both posting orders: job-0 with the retry first, job-0 with the cancel first, then
    // job-1.
    for (int i = 0; i < 40 && !id; ++i) {
        const std::string candidate = "job-" + std::to_string(i);
        for (const bool retryFirst : {true, false}) {
            post(retryFirst ? Command::retry : Command::cancel, candidate);
            post(retryFirst ? Command::cancel : Command::retry, candidate);
            if (listedRetryFirst(candidate)) {
                // The loop stops with both markers still in place, because deleting and posting
                // them again could change the order just found.
                id = candidate;
                break;
            }
            // Both markers go before the next try, so that it creates them anew in its own order.
            for (const auto& name : markersLeft()) fs::remove(world.history.commandsFolder() / name);
        }
    }
    ASSERT_TRUE(id) << "no name lists the retry first here";
    // The job is made only now that its id is known; until the tick, the markers merely name a
    // record that does not exist.
    failedJob(dock, "^XA^FDonce^FS^XZ", "label.pdf", *id);

    tick();

    ASSERT_TRUE(printer.waitForJobs(1));
    // One delivery in all: the cancel comes too late to stop the sending and ends only the record.
    EXPECT_EQ(printer.jobs(), std::vector<std::string>{"^XA^FDonce^FS^XZ"});
    const JobRecord r = record(*id);
    EXPECT_EQ(r.state, State::cancelled);
    EXPECT_FALSE(r.payloadFile);
    EXPECT_TRUE(r.reprintFile) << "the retry's copy stays with the record";
    EXPECT_TRUE(filesIn(world.jobs->pendingDirectory()).empty());
}

// A marker that cannot be deleted (the app's folder is not ours to write)
// must not reprint the label at every tick: it is obeyed once while that
// same file stays, and again when the app posts it anew. The monitor runs in
// a child as nobody; the parent starts no thread of its own before the fork,
// so none can hold a lock the child would need.
TEST(CommandMarkerNobody, AnUndeletableReprintMarkerReprintsOnce) {
    // Only root can change to another user, and root itself is not held back by the folder's
    // permission bits, so the case cannot be shown without the switch.
    if (!test::isRoot()) GTEST_SKIP() << "needs root to switch to nobody";
    test::TempDir out;
    const fs::path printed = out.path() / "printed";
    fs::create_directories(printed);
    // The parent creates these folders as root, and the child has to write its printed files into
    // them as nobody.
    fs::permissions(out.path(), fs::perms::all);
    fs::permissions(printed, fs::perms::all);

    const int status = test::runAsNobody([&] {
        // Built inside the child, so that its folders are created by nobody and the permission
        // change below applies to it.
        RoadWorld nobodyWorld;
        nobodyWorld.savePrinters({fileZPLPrinter("labels", printed)});
        JobRecord old;
        old.id = "J1";
        old.printerID = "labels";
        old.printerName = "Warehouse Labels";
        old.name = "label.pdf";
        old.state = State::completed;
        old.reprintFile = nobodyWorld.history.storeReprintPayload("^XA^FDagain^FS^XZ", old.id);
        nobodyWorld.history.upsert(old);
        ServerMonitor::Options o;
        o.refreshBonjour = [](const model::PrinterConfigDocument&) {};
        o.notify = [](std::string_view, std::string_view) {};
        ServerMonitor m(nobodyWorld.dependencies(), std::move(o));
        auto tickOnce = [&] { m.queue().sync([&] { m.handleCommandMarkers(); }); };

        nobodyWorld.history.postCommand(Command::reprint, "J1");
        const fs::path commands = nobodyWorld.history.commandsFolder();
        // Without write permission on the folder a file in it can be listed and read but not
        // deleted, since deleting changes the folder and not the file.
        fs::permissions(commands, fs::perms::owner_read | fs::perms::owner_exec);
        tickOnce();
        tickOnce();
        tickOnce();
        // The child reports through its exit status: 10 if the marker was deleted after all, 11 if
        // the first request was not obeyed exactly once, 12 if the second was not.
        if (!fs::exists(commands / "reprint-J1")) return 10;
        // The old record plus one reprint, after three ticks over the same marker.
        if (nobodyWorld.history.records().size() != 2) return 11;
        // The folder takes no new entries, so this post can only renew the marker already there.
        // That has to count as a new request although the name is the same.
        nobodyWorld.history.postCommand(Command::reprint, "J1"); // the user asks again
        tickOnce();
        tickOnce();
        if (nobodyWorld.history.records().size() != 3) return 12;
        // Write permission is given back so that the files in the folder can be deleted when the
        // temporary home is cleaned up.
        fs::permissions(commands, fs::perms::owner_all);
        return 0;
    });
    EXPECT_EQ(status, 0);
    // One file for each request obeyed. The old job was only written as a record and never
    // printed, so it adds none.
    EXPECT_EQ(filesIn(printed).size(), 2u);
}

} // namespace
} // namespace brevanto::server
