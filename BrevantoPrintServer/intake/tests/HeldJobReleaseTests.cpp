// Held jobs of devices that were not approved, released by the watcher's
// tick once their device passes the device test: real held files in a fresh
// home, the real conversion, deliveries into folders and to loopback ports.
// The host's own addresses are injected, so the machine's real interfaces
// play no part.
#include "IntakeTestSupport.h"

namespace brevanto::server {
namespace {

using namespace intaketest;
using namespace std::chrono_literals;

model::AllowedDevice allowed(const std::string& mac, bool enabled) {
    model::AllowedDevice d;
    d.mac = mac;
    d.enabled = enabled;
    return d;
}

model::PrinterConfig folderPrinter(const std::string& id, const std::string& name, const fs::path& folder) {
    model::PrinterConfig p = fileZPLPrinter(id, folder);
    p.name = name;
    return p;
}

class HeldJobReleaseTest : public WatcherFixture {
protected:
    HeldJobReleaseTest() {
        makeWatcher([](FolderWatcher::Options& o) {
            o.localAddresses = [] { return std::set<std::string>{"192.168.1.20"}; };
        });
    }

    // A held job as the IPP service stores it; `bytes` its document.
    // Held documents are what came over IPP: PDFs (Apple Raster is decoded before the hold).
    model::HeldJob hold(std::string jobName, std::optional<std::string> ip, std::optional<std::string> mac,
                        std::string_view bytes = label()) {
        model::HeldJob job;
        job.jobName = std::move(jobName);
        job.ip = std::move(ip);
        job.mac = std::move(mac);
        job.printerID = "labels";
        job.documentFile = job.id + ".bin";
        EXPECT_TRUE(world.config.saveHeldJob(job, bytes));
        return job;
    }
    void save(const model::HeldJob& job, std::string_view bytes = label()) {
        EXPECT_TRUE(world.config.saveHeldJob(job, bytes));
    }
    void release() {
        onQueue([&] { watcher->releaseHeldJobs(world.config.document()); });
    }
    std::vector<std::string> heldNames() {
        std::vector<std::string> names;
        for (const auto& j : world.config.heldJobs()) names.push_back(j.jobName);
        return names;
    }
    // What the printer of `folder` was sent, one text per job.
    std::vector<std::string> printedIn(const fs::path& folder) {
        std::vector<std::string> jobs;
        for (const auto& name : filesIn(folder)) jobs.push_back(readAll(folder / name));
        return jobs;
    }
    std::vector<std::string> recordNames() {
        std::vector<std::string> names;
        for (const auto& r : world.history.records()) names.push_back(r.name);
        return names;
    }

    // Made once, when the first case needs it.
    static const std::string& label() {
        static const std::string pdf = labelPDF();
        return pdf;
    }
    fs::path labels = out.path() / "labels";
};

TEST_F(HeldJobReleaseTest, TheTickReleasesJobsWhoseDevicePassesAndLeavesTheRest) {
    world.savePrinters({folderPrinter("labels", "Warehouse Labels", labels)});
    ASSERT_TRUE(world.config.setAllowedDevices(
        {allowed("aa:bb:cc:dd:ee:ff", true), allowed("0a:0b:0c:0d:0e:0f", false)}));
    const auto local = hold("local", "127.0.0.1", std::nullopt);
    const auto own = hold("own address", "::ffff:192.168.1.20", "12:34:56:78:9a:bc");
    const auto approved = hold("approved", "198.51.100.7", "AA:BB:CC:DD:EE:FF");
    hold("disabled device", "198.51.100.8", "0A:0B:0C:0D:0E:0F");
    hold("no mac", "198.51.100.9", std::nullopt);
    hold("dashes", "198.51.100.10", "aa-bb-cc-dd-ee-ff");
    model::HeldJob offline;
    offline.jobName = "offline";
    offline.ip = "127.0.0.1";
    offline.printerID = "labels";
    offline.documentFile = offline.id + ".pdf";
    offline.holdReason = "offline";
    offline.recordID = "R-waiting";
    save(offline);
    model::HeldJob capital = offline;
    capital.id = model::makeUUIDString();
    capital.documentFile = capital.id + ".pdf";
    capital.jobName = "Offline written with a capital";
    capital.holdReason = "Offline"; // not the monitor's: held for approval
    save(capital);

    watcher->startWatching(FolderWatcher::standardInterval);
    clock->advance(2s);
    onQueue([] {});

    EXPECT_EQ(printedIn(labels).size(), 4u);
    std::vector<std::string> printed = recordNames();
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, (std::vector<std::string>{"Offline written with a capital", "approved", "local", "own address"}));
    for (const auto& r : world.history.records()) EXPECT_EQ(r.state, JobRecord::State::completed) << r.name;
    std::vector<std::string> waiting = heldNames();
    std::sort(waiting.begin(), waiting.end());
    EXPECT_EQ(waiting, (std::vector<std::string>{"dashes", "disabled device", "no mac", "offline"}));
    // The offline hold keeps its document too: it is not this release's.
    EXPECT_TRUE(world.config.heldDocumentData(offline));
    // Released jobs leave nothing behind in the held folder.
    EXPECT_EQ(filesIn(world.config.heldFolder()).size(), 8u);

    EXPECT_TRUE(log.contains("[Access] releasing held job " + local.id + " from unknown-mac → Warehouse Labels"))
        << log.all();
    EXPECT_TRUE(log.contains("[Access] releasing held job " + own.id + " from 12:34:56:78:9a:bc → Warehouse Labels"));
    EXPECT_TRUE(log.contains("[Access] releasing held job " + approved.id + " from AA:BB:CC:DD:EE:FF → Warehouse Labels"));
    EXPECT_EQ(noticesSoFar().size(), 4u);

    // Enabling the device releases its job at the next tick; nothing else moves.
    ASSERT_TRUE(world.config.setAllowedDevices(
        {allowed("aa:bb:cc:dd:ee:ff", true), allowed("0a:0b:0c:0d:0e:0f", true)}));
    clock->advance(2s);
    onQueue([] {});
    waiting = heldNames();
    std::sort(waiting.begin(), waiting.end());
    EXPECT_EQ(waiting, (std::vector<std::string>{"dashes", "no mac", "offline"}));
    EXPECT_EQ(recordNamed("disabled device").state, JobRecord::State::completed);
    EXPECT_EQ(printedIn(labels).size(), 5u);
}

TEST_F(HeldJobReleaseTest, ReleasedJobsKeepTheirIPPJobNameCopiesAndPrinter) {
    const fs::path second = out.path() / "second";
    world.savePrinters({folderPrinter("labels", "Warehouse Labels", labels), folderPrinter("side", "Side Desk", second)});

    // Oldest first, whatever order they were saved in.
    model::HeldJob later = hold("later.pdf", "::1", std::nullopt);
    model::HeldJob earlier = later;
    earlier.id = model::makeUUIDString();
    earlier.documentFile = earlier.id + ".pdf";
    earlier.jobName = "earlier.pdf";
    earlier.createdAt -= 1h;
    earlier.printerID = "side";
    earlier.copies = 3;
    earlier.ippJobID = 41; // the store has never heard of it: a restart since the hold
    save(earlier);
    model::HeldJob stray = later;
    stray.id = model::makeUUIDString();
    stray.documentFile = stray.id + ".pdf";
    stray.jobName = "stray.pdf";
    stray.createdAt += 1h;
    stray.printerID = "no longer there";
    stray.copies = 0; // passed on as it is: the conversion prints it once
    save(stray);

    release();

    EXPECT_TRUE(world.config.heldJobs().empty());
    EXPECT_TRUE(filesIn(world.config.heldFolder()).empty());
    // The history is newest first: printed in the order earlier, later, stray.
    EXPECT_EQ(recordNames(), (std::vector<std::string>{"stray.pdf", "later.pdf", "earlier.pdf"}));

    const auto sideJobs = printedIn(second);
    ASSERT_EQ(sideJobs.size(), 1u);
    EXPECT_NE(sideJobs[0].find("^PQ3"), std::string::npos) << sideJobs[0].substr(sideJobs[0].size() - 40);
    EXPECT_EQ(recordNamed("earlier.pdf").printerID, "side");
    // A printer id that names no printer prints on the first one.
    const auto labelJobs = printedIn(labels);
    ASSERT_EQ(labelJobs.size(), 2u);
    EXPECT_EQ(recordNamed("stray.pdf").printerID, "labels");
    for (const auto& j : labelJobs) EXPECT_NE(j.find("^PQ1\n"), std::string::npos) << "one copy when none is held";
    EXPECT_TRUE(log.contains("[Access] releasing held job " + earlier.id + " from unknown-mac → Side Desk"));
    EXPECT_TRUE(log.contains("[Access] releasing held job " + stray.id + " from unknown-mac → Warehouse Labels"));

    // The IPP job the client was told about, under its own number.
    const auto held = world.jobs->job(41);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->name, "earlier.pdf");
    EXPECT_EQ(held->state, JobState::completed);
    EXPECT_EQ(world.jobs->allJobs().size(), 3u);
    // Every new record has an id of its own.
    EXPECT_NE(recordNamed("earlier.pdf").id, earlier.id);

    const auto notices = noticesSoFar();
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0], "Printed earlier.pdf → Side Desk");
}

TEST_F(HeldJobReleaseTest, MissingDocumentsAreDiscardedAndWithoutPrintersJobsWait) {
    const auto gone = hold("gone", "127.0.0.1", std::nullopt);
    const auto waits = hold("waits", "127.0.0.1", std::nullopt);
    const auto empty = hold("empty", "127.0.0.1", std::nullopt, "");
    ASSERT_TRUE(fs::remove(world.config.heldFolder() / gone.documentFile));

    // No printers: only the job without its document goes; the others keep their files.
    release();
    EXPECT_TRUE(log.contains("[Access] held job " + gone.id + ": document missing — discarding.")) << log.all();
    EXPECT_EQ(heldNames().size(), 2u);
    EXPECT_EQ(filesIn(world.config.heldFolder()).size(), 4u);
    EXPECT_TRUE(world.history.records().empty());
    EXPECT_TRUE(noticesSoFar().empty());
    EXPECT_FALSE(log.contains("[Access] releasing"));

    // An empty document is not missing: it goes to the road, which cannot convert it.
    world.savePrinters({folderPrinter("labels", "Warehouse Labels", labels)});
    release();
    EXPECT_TRUE(world.config.heldJobs().empty());
    EXPECT_TRUE(filesIn(world.config.heldFolder()).empty());
    EXPECT_EQ(recordNamed("waits").state, JobRecord::State::completed);
    const JobRecord failed = recordNamed("empty");
    EXPECT_EQ(failed.state, JobRecord::State::failed);
    EXPECT_EQ(failed.reason, "convert");
    EXPECT_EQ(world.history.records().size(), 2u);
}

TEST_F(HeldJobReleaseTest, AJobWhoseDeliveryFailsLeavesTheHeldFolderForTheHistory) {
    RefusingPrinter printer;
    world.savePrinters({rawTCPPrinter("labels", printer.address())});
    hold("refused", "127.0.0.1", std::nullopt);

    release();

    EXPECT_TRUE(world.config.heldJobs().empty());
    EXPECT_TRUE(filesIn(world.config.heldFolder()).empty());
    const JobRecord r = recordNamed("refused");
    EXPECT_EQ(r.state, JobRecord::State::failed);
    EXPECT_EQ(r.reason, "transmit");
    EXPECT_EQ(r.attempts, 3);
    ASSERT_TRUE(r.payloadFile);
    EXPECT_NE(readAll(world.jobs->pendingDirectory() / *r.payloadFile).find("^XA"), std::string::npos);
    EXPECT_EQ(noticesSoFar(), std::vector<std::string>{"Failed to print refused → Dock Printer"});
}

} // namespace
} // namespace brevanto::server
