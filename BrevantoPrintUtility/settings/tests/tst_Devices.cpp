// The Devices tab's state on held-job files in the store's "held" folder:
// pending devices, approving, discarding, removing, the rows of approved
// devices and the 2 s refresh.
#include <QSignalSpy>
#include <QtTest>

#include "BrevantoPrintUtility/settings/DevicesController.h"
#include "BrevantoPrintUtility/settings/tests/SettingsTestSupport.h"

using namespace brevanto::utility;
using brevanto::model::AllowedDevice;
using brevanto::model::HeldJob;
namespace fs = std::filesystem;

// Each test puts held jobs on disk through the store, then opens a controller on that same store
// and compares what it shows with what the files hold. The home is made once and emptied before
// each test.
class DevicesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SettingsTestHome> home_;

    // Saves a real held job, record and document, that is secondsAgo old. A larger number is
    // therefore an older job, the opposite direction from a time stamp.
    HeldJob hold(std::string name, std::optional<std::string> mac, int secondsAgo,
                 std::optional<std::string> user = {}, std::optional<std::string> reason = {}) {
        HeldJob j;
        j.jobName = std::move(name);
        j.mac = std::move(mac);
        j.userName = std::move(user);
        j.ip = "10.0.0.7";
        j.holdReason = std::move(reason);
        // Cut to whole seconds, so that a comparison with the stored lastSeen does not depend on
        // fractions surviving the file.
        j.createdAt = std::chrono::time_point_cast<std::chrono::seconds>(brevanto::timefmt::Clock::now()) -
                      std::chrono::seconds(secondsAgo);
        // Named after the job's own id, so the documents of several jobs do not overwrite each
        // other.
        j.documentFile = j.id + ".pdf";
        // QVERIFY leaves its function with a plain return, which a function returning a HeldJob
        // cannot have, so it sits in a lambda. A failure still marks the test as failed, but
        // hold() goes on and returns the job.
        [&] { QVERIFY(home_->store().saveHeldJob(j, "%PDF-1.4 held")); }();
        return j;
    }
    // Opens the tab's controller and waits for its first reading, so that a test starts from what
    // is on disk and not from an empty list.
    std::unique_ptr<DevicesController> appeared() {
        auto c = std::make_unique<DevicesController>(home_->store());
        c->appear();
        settle(*c);
        return c;
    }
    fs::path held() const { return home_->store().heldFolder(); }
    // The held jobs are read on a worker: until the reading has come back.
    static void settle(DevicesController& c) { QTRY_VERIFY_WITH_TIMEOUT(!c.readingHeldJobs(), 10000); }

private Q_SLOTS:
    void initTestCase() { home_ = std::make_unique<test::SettingsTestHome>(); }
    void init() {
        test::resetTranslator();
        // Replaces the store as well. The controllers of earlier tests were locals and are gone by
        // now.
        home_->clear();
    }

    void nothingHeldNothingApproved() {
        auto c = appeared();
        QVERIFY(c->pendingDevices().empty());
        QVERIFY(c->unidentifiedJobs().empty());
        QVERIFY(c->allowedDevices().empty());
        // The refresh runs from appear() to disappear(), even with nothing to show.
        QVERIFY(c->refreshing());
        c->disappear();
        QVERIFY(!c->refreshing());
    }

    void heldFilesBecomePendingDevicesAndUnidentifiedJobs() {
        hold("label 1", "AA:BB:CC:DD:EE:01", 30, "Ann");
        hold("label 2", "aa:bb:cc:dd:ee:01", 20, "Bob");
        hold("offline", "AA:BB:CC:DD:EE:02", 10, std::nullopt, "offline");
        hold("anonymous", "", 5);
        auto c = appeared();
        // Three of the four files: the one held as "offline" is left out. Two of the three share
        // an address apart from its case and make one device; the one with an empty address is
        // unidentified.
        QCOMPARE(c->heldJobs().size(), std::size_t(3));
        const auto pending = c->pendingDevices();
        QCOMPARE(pending.size(), std::size_t(1));
        QCOMPARE(pending[0].id, std::string("aa:bb:cc:dd:ee:01"));
        QCOMPARE(pending[0].mac, std::optional<std::string>("AA:BB:CC:DD:EE:01"));
        QCOMPARE(pending[0].jobs.size(), std::size_t(2));
        // The field starts with the user of the oldest job: Ann's is 30 s old, Bob's 20 s.
        QCOMPARE(c->nameDraft(pending[0]), QStringLiteral("Ann"));
        QCOMPARE(c->unidentifiedJobs().size(), std::size_t(1));
    }

    void approvingStoresTheDeviceAndKeepsItsJobsForTheServer() {
        const HeldJob j = hold("label", "AA:01", 5, "Ann");
        auto c = appeared();
        auto pending = c->pendingDevices();
        c->setNameDraft(pending[0], QStringLiteral("  Front desk\t"));
        // Created after the first loading, so it counts only what approving emits.
        QSignalSpy reset(c.get(), &DevicesController::allowedDevicesReset);
        c->approveDevice(pending[0].id);
        QCOMPARE(reset.count(), 1);
        QVERIFY(c->pendingDevices().empty());
        // Read back from the store, so this checks what was saved and not just what the controller
        // holds.
        const auto stored = home_->document().allowedDevices;
        QCOMPARE(stored.size(), std::size_t(1));
        QCOMPARE(stored[0].mac, std::string("AA:01"));
        QCOMPARE(stored[0].name, std::string("Front desk"));
        QVERIFY(stored[0].enabled);
        QCOMPARE(stored[0].lastSeen, std::optional(j.createdAt));
        // The server releases the held files; the tab leaves them alone.
        QVERIFY(fs::exists(held() / (j.id + ".json")));
        QVERIFY(fs::exists(held() / j.documentFile));
    }

    void discardingDeletesTheHeldFiles() {
        const HeldJob a = hold("label", "AA:01", 5);
        const HeldJob u = hold("unknown", std::nullopt, 4);
        auto c = appeared();
        c->discardHeldJob(a.id);
        // Nothing is waited for: the list and the files have changed by the time discardHeldJob
        // returns.
        QVERIFY(c->pendingDevices().empty());
        QVERIFY(!fs::exists(held() / (a.id + ".json")));
        QVERIFY(!fs::exists(held() / a.documentFile));
        // A job without an address belongs to no pending device, but it is discarded by its id in
        // the same way.
        c->discardHeldJob(u.id);
        QVERIFY(c->unidentifiedJobs().empty());
        QVERIFY(fs::is_empty(held()));
    }

    void aHeldRecordNamingAFileElsewhereIsNeverShownOrDeleted() {
        const fs::path outside = home_->path() / "keep.pdf";
        std::ofstream(outside) << "mine";
        fs::create_directories(held());
        // Written by hand because hold() makes the document's name from the job's id. This name
        // climbs out of the held folder, and the whole record is dropped at reading, so there is
        // no job to discard and the file outside stays.
        std::ofstream(held() / "evil.json")
            << R"({"id": "evil", "mac": "AA:02", "jobName": "x", "documentFile": "../../../../keep.pdf",
                  "createdAt": "2026-12-27T06:00:00Z"})";
        auto c = appeared();
        QVERIFY(c->heldJobs().empty());
        QVERIFY(c->pendingDevices().empty());
        QVERIFY(fs::exists(outside));
    }

    void switchingOffRenamingAndRemoving() {
        brevanto::model::PrinterConfigDocument doc;
        AllowedDevice d;
        d.mac = "AA:01";
        d.name = "Desk";
        // The copy shares the id but not the address. That is why the calls for switching and
        // renaming take a position beside the id: 0 picks the first of the two.
        AllowedDevice twin = d; // another entry with the same id
        twin.mac = "AA:09";
        doc.allowedDevices = {d, twin};
        home_->write(doc);
        hold("label", "aa:01", 5);
        auto c = appeared();
        QVERIFY(c->pendingDevices().empty());
        QSignalSpy heldSpy(c.get(), &DevicesController::heldJobsChanged);
        c->setDeviceEnabled(d.id, 0, false);
        QVERIFY(!home_->document().allowedDevices[0].enabled);
        // The held files are the same, but which of them are pending depends on the approved
        // devices, so switching one has to announce a change here too.
        QCOMPARE(heldSpy.count(), 1);
        QCOMPARE(c->pendingDevices().size(), std::size_t(1)); // waits again
        // Approving the switched-off device switches the entry back on.
        c->approveDevice(c->pendingDevices()[0].id);
        QCOMPARE(home_->document().allowedDevices.size(), std::size_t(2));
        QVERIFY(home_->document().allowedDevices[0].enabled);
        // The job carries no user name and nothing was typed, so the stored name stays.
        QCOMPARE(home_->document().allowedDevices[0].name, std::string("Desk"));
        // Names are saved as typed.
        QSignalSpy reset(c.get(), &DevicesController::allowedDevicesReset);
        // Approving trims a name, but typing does not: otherwise a space would vanish as soon as
        // it was entered.
        c->setDeviceName(d.id, 0, QStringLiteral(" D"));
        QCOMPARE(home_->document().allowedDevices[0].name, std::string(" D"));
        QCOMPARE(reset.count(), 0); // the field keeps its focus
        // Takes only the id, so both entries that share it go and the list ends up empty.
        c->removeDevice(d.id);
        QVERIFY(home_->document().allowedDevices.empty());
        QVERIFY(c->allowedDevices().empty());
    }

    void theRefreshPicksUpNewAndVanishedJobs() {
        auto c = appeared();
        QSignalSpy changed(c.get(), &DevicesController::heldJobsChanged);
        const HeldJob j = hold("late", "AA:03", 0);
        // No refresh is called here, so the job can only come in through the timer. 5 s leave room
        // for two rounds of 2 s and the reading itself.
        QTRY_COMPARE_WITH_TIMEOUT(c->pendingDevices().size(), std::size_t(1), 5000);
        home_->store().removeHeldJob(j);
        QTRY_COMPARE_WITH_TIMEOUT(c->pendingDevices().size(), std::size_t(0), 5000);
        // One signal for the job that came and one for the job that went: rounds that find nothing
        // new stay silent.
        QCOMPARE(changed.count(), 2);
        // The timer reads the held jobs only: approved devices changed
        // elsewhere show when the tab appears again.
        brevanto::model::PrinterConfigDocument doc;
        doc.allowedDevices = {AllowedDevice{}};
        home_->write(doc);
        c->refreshHeldJobs();
        settle(*c);
        QVERIFY(c->allowedDevices().empty());
        // Calling it again without disappear() in between reads the approved devices afresh.
        c->appear();
        settle(*c);
        QCOMPARE(c->allowedDevices().size(), std::size_t(1));
    }

    // The held folder is read on a worker: a refresh returns at once with
    // the jobs on show unchanged, the new ones come through the event loop,
    // and a job discarded while a reading was under way does not come back
    // with that reading.
    void theHeldJobsAreReadOffTheMainThread() {
        const HeldJob a = hold("first", "AA:01", 20);
        auto c = appeared();
        QCOMPARE(c->heldJobs().size(), std::size_t(1));
        const HeldJob b = hold("second", "AA:02", 10);
        c->refreshHeldJobs();
        // The event loop has not run since the call, so the result cannot have arrived, however
        // fast the worker was. The old count on the next line is therefore certain and not a
        // matter of timing.
        QVERIFY(c->readingHeldJobs());
        QCOMPARE(c->heldJobs().size(), std::size_t(1));
        settle(*c);
        QCOMPARE(c->heldJobs().size(), std::size_t(2));

        c->refreshHeldJobs();
        // Falls between the start of a reading and its arrival. The worker may have read the file
        // before it was deleted, so the count is checked both at once and after the reading has
        // come back.
        c->discardHeldJob(a.id);
        QCOMPARE(c->heldJobs().size(), std::size_t(1));
        settle(*c);
        QCOMPARE(c->heldJobs().size(), std::size_t(1));
        QCOMPARE(c->heldJobs()[0].id, b.id);
        QVERIFY(!fs::exists(held() / (a.id + ".json")));
    }

    void anUndecodableDocumentIsNeverReplaced() {
        hold("label", "AA:01", 5);
        home_->writeBytes(test::undecodableDocument);
        auto c = appeared();
        // The held jobs are files of their own, so they are listed although the document cannot be
        // decoded, and there is a device to approve.
        c->approveDevice(c->pendingDevices()[0].id);
        QVERIFY(!c->documentProblem().isEmpty());
        // Compared byte for byte: the approval is reported as a problem instead of being saved
        // over content that could not be read.
        QCOMPARE(home_->bytes(), test::undecodableDocument);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated
// code has to be included below.
QTEST_MAIN(DevicesTest)
#include "tst_Devices.moc"
