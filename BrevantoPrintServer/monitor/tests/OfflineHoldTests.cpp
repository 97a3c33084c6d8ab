// Jobs held because their printer did not answer: given up after 12 hours,
// printed under their own record and IPP job once the printer is back.
#include "MonitorTestSupport.h"

namespace brevanto::server {
namespace {

using namespace monitortest;
using RState = JobRecord::State;

// Checks what becomes of offline holds when the monitor goes through them: each is left waiting,
// given up for its age, or released and printed. Every test saves holds with a chosen age, passes
// a printer list straight to expireOfflineJobs on the monitor's queue, and then compares the hold,
// its document, the record, the IPP job, the printer's error and the notices. Age is judged before
// reachability, which comes from the fixture's answering set and is cached for a while. The text
// below is the exact message that an expired record and its printer must carry.
constexpr std::string_view expired = "The printer stayed offline for 12 hours.";

class OfflineHoldTest : public MonitorFixture {
protected:
    // A job held for `printer`, `age` old, with the waiting record and the
    // held IPP job the IPP service leaves.
    model::HeldJob hold(const model::PrinterConfig& printer, std::chrono::seconds age, const std::string& name,
                        bool withRecord = true) {
        // Counted back from the whole-second injected clock, so the age is exact to the second and
        // a job can be placed right on the limit.
        const SysTime created = stored() - age;
        model::HeldJob held;
        held.jobName = name;
        held.printerID = printer.id;
        held.documentFile = model::makeUUIDString() + ".doc";
        held.createdAt = created;
        held.holdReason = "offline";
        held.copies = 1;
        JobStore::Job job = world.jobs->createJob(name);
        job.state = JobState::held;
        // The job is created first to get its number, then stored again as held, so that the hold
        // and the IPP job agree.
        world.jobs->update(job);
        held.ippJobID = job.id;
        if (withRecord) {
            JobRecord record;
            record.id = model::makeUUIDString();
            record.printerID = printer.id;
            record.printerName = printer.name;
            record.name = name;
            record.submitted = created;
            record.state = RState::waiting;
            record.reason = "offline";
            record.message = "No answer from " + printer.deviceURI;
            world.history.upsert(record);
            // Without a record this id stays unset, and the monitor then has nothing to update
            // when the hold ends.
            held.recordID = record.id;
        }
        EXPECT_TRUE(world.config.saveHeldJob(held, labelPDF()));
        return held;
    }
    void expire(const std::vector<model::PrinterConfig>& printers) {
        model::PrinterConfigDocument document;
        document.printers = printers;
        // The printers are handed over directly and not saved, so each call can present a
        // different configuration to the same holds.
        onQueue([&] { monitor->expireOfflineJobs(document); });
    }
    std::vector<std::string> heldIDs() {
        std::vector<std::string> ids;
        for (const auto& h : world.config.heldJobs()) ids.push_back(h.id);
        return ids;
    }
    JobRecord record(const model::HeldJob& held) {
        // Only for holds made with a record: the id is read without a check.
        auto r = world.history.findRecord(*held.recordID);
        EXPECT_TRUE(r);
        return r.value_or(JobRecord{});
    }
};

TEST_F(OfflineHoldTest, AJobExpiresOnceItHasWaitedLongerThanTwelveHours) {
    const auto dock = rawTCPPrinter("dock", "socket://192.0.2.10:9100"); // does not answer
    // 12 hours are 12 × 3600 = 43200 s. The limit itself still waits, and 43201 s is the first
    // whole second past it.
    const auto atLimit = hold(dock, 43200s, "at the limit");
    const auto past = hold(dock, 43201s, "past the limit");
    expire({dock});

    EXPECT_EQ(heldIDs(), std::vector<std::string>{atLimit.id}) << "exactly 12 hours is not yet too long";
    EXPECT_EQ(record(atLimit).state, RState::waiting);

    const JobRecord gone = record(past);
    EXPECT_EQ(gone.state, RState::failed);
    EXPECT_EQ(gone.reason, "expired");
    EXPECT_EQ(gone.message, expired);
    EXPECT_EQ(gone.attempts, 0);
    EXPECT_FALSE(gone.payloadFile);
    EXPECT_EQ(gone.finished, stored());
    // Expiry fills in the outcome and leaves the submission time, here the moment the hold was
    // created.
    EXPECT_EQ(gone.submitted, stored() - 43201s) << "the rest of the record is kept";
    EXPECT_FALSE(fs::exists(world.config.heldFolder() / past.documentFile)) << "its document went with it";
    EXPECT_EQ(world.errors.read("dock"), std::string(expired));
    // Expiry closes the record but does not touch the IPP job, which a release, by contrast,
    // completes or stops.
    EXPECT_EQ(world.jobs->job(*past.ippJobID)->state, JobState::held) << "the IPP job is left as it was";
    EXPECT_TRUE(noticesSoFar().empty());
    EXPECT_FALSE(log.contains("[Queue]")) << log.all();
}

TEST_F(OfflineHoldTest, AgeComesFirstAndAJobWithoutARecordGoesSilently) {
    const auto archive = pdfPrinter("archive", "Archive", out.path() / "pdf"); // always reachable
    const auto old = hold(archive, 50000s, "old");
    const auto orphan = hold(archive, 50000s, "no record", false);
    // Counted after both holds are saved, so an unchanged number shows that no record was invented
    // for the hold that has none.
    const std::size_t records = world.history.records().size();
    expire({archive});
    EXPECT_TRUE(heldIDs().empty());
    // 50000 s is nearly 14 hours. The printer could take the job at once, so only the order of the
    // two checks decides this.
    EXPECT_EQ(record(old).reason, "expired") << "given up, though its printer is there";
    EXPECT_FALSE(fs::exists(out.path() / "pdf")) << "nothing was printed";
    EXPECT_EQ(world.history.records().size(), records);
    EXPECT_TRUE(noticesSoFar().empty());
}

TEST_F(OfflineHoldTest, WithoutPrintersNothingHappensAndAGonePrinterFallsToTheFirst) {
    const auto archive = pdfPrinter("archive", "Archive", out.path() / "pdf");
    auto gone = rawTCPPrinter("gone", "socket://192.0.2.10:9100");
    const auto ancient = hold(gone, 50000s, "ancient");
    const auto recent = hold(gone, 60s, "recent");
    // Held for approval: the folder watcher's, never the monitor's.
    model::HeldJob approval;
    // No hold reason is set to "offline" here, and that is what separates this job from the other
    // two.
    approval.jobName = "from a guest";
    approval.printerID = "archive";
    approval.documentFile = model::makeUUIDString() + ".doc";
    ASSERT_TRUE(world.config.saveHeldJob(approval, labelPDF()));

    expire({});
    // The ancient job is past the limit but stays too, so the empty printer list is dealt with
    // before any age is looked at.
    EXPECT_EQ(heldIDs().size(), 3u) << "with no printer a held job neither expires nor is released";

    // The holds' printer is missing from this list. The recent job is printed on its first entry
    // instead, while the ancient one still expires.
    expire({archive});
    EXPECT_EQ(heldIDs(), std::vector<std::string>{approval.id});
    EXPECT_EQ(record(ancient).reason, "expired");
    const JobRecord printed = record(recent);
    EXPECT_EQ(printed.state, RState::completed) << printed.message;
    // The record goes on naming the printer the job was sent to, not the one that printed it.
    EXPECT_EQ(printed.printerID, "gone") << "the record keeps what it was";
    EXPECT_EQ(filesIn(out.path() / "pdf").size(), 1u);
}

TEST_F(OfflineHoldTest, ReleasedJobsPrintOldestFirstUnderTheirOwnRecordAndIPPJob) {
    const auto archive = pdfPrinter("archive", "Archive", out.path() / "pdf");
    // The younger job is saved first, so the order of release must come from the creation times
    // (90 s before 30 s) and not from the order of saving.
    const auto second = hold(archive, 30s, "second");
    const auto first = hold(archive, 90s, "first");
    world.errors.set("archive", "an earlier failure");
    expire({archive});

    EXPECT_TRUE(heldIDs().empty());
    for (const auto* held : {&first, &second}) {
        SCOPED_TRACE(held->jobName);
        const JobRecord r = record(*held);
        EXPECT_EQ(r.state, RState::completed);
        EXPECT_EQ(r.attempts, 1);
        EXPECT_EQ(r.reason, "");
        EXPECT_EQ(r.message, "");
        // The submission time equals the hold's creation time, which a record made at the release
        // would not have.
        EXPECT_EQ(r.submitted, held->createdAt) << "the waiting record itself, not a new one";
        EXPECT_EQ(world.jobs->job(*held->ippJobID)->state, JobState::completed);
    }
    EXPECT_EQ(world.history.records().size(), 2u);
    EXPECT_EQ(filesIn(out.path() / "pdf").size(), 2u);
    EXPECT_FALSE(world.errors.read("archive")) << "a completed job clears the printer's failure";
    EXPECT_EQ(world.state.state(), PrinterState::State::idle);

    std::vector<std::string> releases;
    for (const auto& l : log.lines())
        if (l.starts_with("[Queue]")) releases.push_back(l);
    EXPECT_EQ(releases, (std::vector<std::string>{"[Queue] printer back online — releasing first → Archive",
                                                  "[Queue] printer back online — releasing second → Archive"}));
    EXPECT_EQ(noticesSoFar(), (std::vector<std::string>{"Brevanto Print Colour: Printed first → Archive",
                                                        "Brevanto Print Colour: Printed second → Archive"}));
}

TEST_F(OfflineHoldTest, AMissingDocumentFailsTheRecordOnceThePrinterAnswers) {
    const auto dock = rawTCPPrinter("dock", "socket://192.0.2.10:9100");
    const auto held = hold(dock, 60s, "lost");
    // Only the document is removed. The hold still names it, so the loss shows up when the monitor
    // tries to release the job.
    ASSERT_TRUE(fs::remove(world.config.heldFolder() / held.documentFile));
    expire({dock});
    // The missing document is not noticed yet, because an unreachable printer ends the matter
    // before the document is opened.
    EXPECT_EQ(record(held).state, RState::waiting) << "its printer does not answer yet";

    answer("dock");
    // The pass above cached the answer "not reachable". Without moving the clock, the next pass
    // would use it again and leave the job waiting.
    advance(16s); // past the cached answer
    expire({dock});
    const JobRecord r = record(held);
    EXPECT_EQ(r.state, RState::failed);
    EXPECT_EQ(r.reason, "convert");
    EXPECT_EQ(r.message, "The saved document is missing.");
    // No sending was tried, so the count stays at 0, unlike the 3 of a delivery that was refused.
    EXPECT_EQ(r.attempts, 0);
    EXPECT_TRUE(heldIDs().empty());
    EXPECT_EQ(world.errors.read("dock"), std::string("The saved document is missing."));
    EXPECT_FALSE(log.contains("[Queue]"));
    EXPECT_TRUE(noticesSoFar().empty());
}

TEST_F(OfflineHoldTest, AReleasedJobWhoseDeliveryFailsAgainWaitsForARetryNotAHold) {
    RefusingPrinter refusing;
    const auto dock = rawTCPPrinter("dock", refusing.address());
    const auto held = hold(dock, 60s, "refused");
    // The probe and the delivery are separate: this id makes the probe say yes, while the refusing
    // printer still turns the job away.
    answer("dock"); // it answered the probe, then refused the job
    expire({dock});

    const JobRecord r = record(held);
    EXPECT_EQ(r.state, RState::failed);
    EXPECT_EQ(r.reason, "transmit");
    EXPECT_EQ(r.attempts, 3);
    // The converted bytes are kept in the pending folder, so a later retry works from them and no
    // longer needs the held document.
    ASSERT_TRUE(r.payloadFile);
    EXPECT_TRUE(fs::exists(world.jobs->pendingDirectory() / *r.payloadFile));
    // A new hold would be released again at the next pass, since the probe still says yes, and
    // would fail over and over.
    EXPECT_TRUE(heldIDs().empty()) << "not held again";
    EXPECT_EQ(world.jobs->job(*held.ippJobID)->state, JobState::stopped);
    EXPECT_EQ(noticesSoFar(), std::vector<std::string>{"Brevanto Print Colour: Failed to print refused → Dock Printer"});

    model::PrinterConfigDocument document;
    document.printers = {dock};
    // The snapshot shows the stored failure rather than ready, even though the probe answers for
    // this printer.
    onQueue([&] { monitor->writeStatusSnapshot(document); });
    ASSERT_TRUE(status());
    ASSERT_EQ(status()->printers.size(), 1u);
    EXPECT_EQ(status()->printers[0].state, PrinterStatus::State::error);
    EXPECT_EQ(status()->printers[0].message, r.message);
}

} // namespace
} // namespace brevanto::server
