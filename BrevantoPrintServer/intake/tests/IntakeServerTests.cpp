// The intake through the server program itself: files dropped into a
// watched folder and requests dropped into the inbox print with no IPP
// client at all, and a job held for a device prints once it is approved.
#include "IntakeTestSupport.h"

#include <cstdio>

#include "BrevantoPrintServer/testsupport/NetworkNamespacePair.h"
#include "BrevantoPrintServer/testsupport/RunningServer.h"

namespace brevanto::server {
namespace {

using namespace intaketest;
using namespace std::chrono_literals;
using testsupport::RunningServer;
using testsupport::waitFor;
using Steady = std::chrono::steady_clock;

// A fresh home with printers.json, and the program running on it.
struct ServerWorld {
    test::TempHome home;
    test::TempDir folders;
    model::ConfigStore config{{"Brevanto", "BrevantoPrintColour"}, "printers.json"};
    fs::path labels = folders.path() / "Labels";
    std::unique_ptr<RunningServer> server;

    // The printer, with the folder Labels watched for it when `watch`; the
    // program inside `networkNamespace` when one is named.
    void start(const model::PrinterConfig& printer, bool watch, const std::string& networkNamespace = {}) {
        fs::create_directories(labels);
        model::WatchedFolderConfig folder;
        folder.path = labels.string();
        folder.printerID = printer.id;
        ASSERT_TRUE(config.setPrinters({printer}));
        ASSERT_TRUE(config.setWatchedFolders(watch ? std::vector{folder} : std::vector<model::WatchedFolderConfig>{}));
        server = std::make_unique<RunningServer>(SERVER_PATH, networkNamespace);
        ASSERT_GT(server->port(), 0) << server->output();
    }
    std::vector<JobRecord> records() { return JobHistoryStore(config.directory()).records(); }
    bool newestRecordIs(JobRecord::State state) {
        return waitFor([&] { return !records().empty() && records().front().state == state; }, 60s);
    }
};

TEST(IntakeServer, ZPLFileInAWatchedFolderReachesARawPrinterAndMovesToPrinted) {
    ServerWorld world;
    LoopbackPrinter printer;
    world.start(rawTCPPrinter("dock", printer.address()), true);
    RunningServer& server = *world.server;
    const fs::path folder = world.labels;
    ASSERT_TRUE(waitFor([&] { return server.output().find("[Watch] folder watcher started (inbox: ") !=
                                     std::string::npos; }, 10s))
        << server.output();

    const std::string zpl = "^XA\n^FO50,60^A0N,30,30^FDHello from a folder^FS\n^XZ\n";
    {
        std::FILE* f = std::fopen((folder / "label.zpl").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(zpl.data(), 1, zpl.size(), f);
        std::fclose(f);
    }
    const auto closed = Steady::now();
    ASSERT_TRUE(printer.waitForJobs(1)) << server.output();
    EXPECT_EQ(printer.jobs()[0], zpl);
    const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(printer.firstBytes()[0] - closed);
    // The file waits 1.5 s to settle and the folder is looked at every 2 s.
    EXPECT_GE(latency, 1500ms);
    RecordProperty("close_to_first_byte_ms", static_cast<int>(latency.count()));
    std::printf("file closed to first byte at the printer: %lld ms\n", static_cast<long long>(latency.count()));

    ASSERT_TRUE(waitFor([&] { return fs::exists(folder / "Printed" / "label.zpl"); }, 10s)) << server.output();
    EXPECT_FALSE(fs::exists(folder / "label.zpl"));
    ASSERT_TRUE(world.newestRecordIs(JobRecord::State::completed));
    EXPECT_EQ(world.records().front().name, "label.zpl");
}

TEST(IntakeServer, InboxRequestPrintsAPDF) {
    ServerWorld world;
    const fs::path saved = world.folders.path() / "saved";
    const fs::path document = world.folders.path() / "Invoice.pdf";
    writeFile(document, labelPDF());
    world.start(pdfPrinter("archive", "Archive", saved), false);

    const fs::path request = world.config.directory() / "inbox" / ("job-" + model::makeUUIDString() + ".json");
    writeFile(request, "{\"file\": \"" + document.string() + "\", \"printer\": \"archive\", \"sender\": \"Mail\"}");

    ASSERT_TRUE(waitFor([&] { return !fs::exists(request) && !filesIn(saved).empty(); }, 20s))
        << world.server->output();
    const auto pdf = readAll(saved / filesIn(saved)[0]);
    EXPECT_TRUE(pdf.starts_with("%PDF-"));
    ASSERT_TRUE(world.newestRecordIs(JobRecord::State::completed));
    EXPECT_EQ(world.records().front().name, "Invoice.pdf (Mail)");
    EXPECT_TRUE(fs::exists(document));
}

TEST(IntakeServer, FileForAnUnreachablePrinterEndsInFailedAfterThreeAttempts) {
    ServerWorld world;
    RefusingPrinter printer;
    world.start(rawTCPPrinter("dock", printer.address()), true);
    RunningServer& server = *world.server;
    const fs::path folder = world.labels;

    writeFile(folder / "label.zpl", "^XA^FDnobody listens^FS^XZ");
    // The file settles, waits for the folder's next look, is converted and
    // then sent three times with the real waits of 1.5 s and 3 s between:
    // the bound is for a machine that does all that slowly, not for the waits.
    ASSERT_TRUE(waitFor([&] { return fs::exists(folder / "Failed" / "label.zpl"); }, 90s)) << server.output();
    ASSERT_TRUE(world.newestRecordIs(JobRecord::State::failed));
    const JobRecord record = world.records().front();
    EXPECT_EQ(record.reason, "transmit");
    EXPECT_EQ(record.attempts, 3);
    ASSERT_TRUE(record.payloadFile);
    EXPECT_EQ(readAll(world.home.path() / "IPPJobs" / "pending" / *record.payloadFile), "^XA^FDnobody listens^FS^XZ");
    EXPECT_NE(server.output().find("attempt 2 failed"), std::string::npos) << server.output();
}

// The server in one network namespace and a device in another, so the
// server sees a foreign address with a real MAC address in its ARP table.
TEST(IntakeServer, JobOfAnUnapprovedDevicePrintsOnceItsMACIsAllowed) {
    testsupport::NetworkNamespacePair machines;
    machines.setUp("hjr");
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    const auto deviceMAC = machines.clientMAC();
    {
        ServerWorld world;
        const fs::path printed = world.folders.path() / "printed";
        world.start(fileZPLPrinter("labels", printed), false, machines.serverNamespace());
        if (::testing::Test::HasFatalFailure()) return;
        RunningServer& server = *world.server;
        const auto port = static_cast<std::uint16_t>(server.port());
        auto fromDevice = [&](const std::string& body) {
            return machines.clientSide().sync([&] {
                return readReply(postIPP(testsupport::NetworkNamespacePair::serverAddress, port, "/ipp/print/labels", body));
            });
        };

        const Reply held = fromDevice(ippRequest(ipp::operation::printJob, 1, {}, labelPDF()));
        ASSERT_EQ(held.jobState(), 4) << server.output(); // held
        ASSERT_TRUE(held.jobID());
        const auto holds = world.config.heldJobs();
        ASSERT_EQ(holds.size(), 1u);
        EXPECT_EQ(holds[0].mac, deviceMAC);
        // A tick of the watcher (every 2 s) passes: the device is still unknown.
        std::this_thread::sleep_for(2500ms);
        EXPECT_EQ(world.config.heldJobs().size(), 1u);
        EXPECT_TRUE(filesIn(printed).empty());

        model::AllowedDevice device;
        device.mac = *deviceMAC;
        device.name = "Packing desk";
        ASSERT_TRUE(world.config.setAllowedDevices({device}));
        // The printer's file is there from its first byte on: the completed
        // record says that its last byte is in.
        ASSERT_TRUE(world.newestRecordIs(JobRecord::State::completed)) << server.output();
        ASSERT_EQ(filesIn(printed).size(), 1u) << server.output();
        EXPECT_NE(readAll(printed / filesIn(printed)[0]).find("^XA"), std::string::npos);
        EXPECT_TRUE(waitFor([&] { return world.config.heldJobs().empty(); }, 5s));
        EXPECT_NE(server.output().find("[Access] releasing held job " + holds[0].id + " from " + *deviceMAC +
                                       " → Warehouse Labels"),
                  std::string::npos)
            << server.output();
        // The device's own job, as its client sees it: completed.
        const Reply job = fromDevice(ippRequest(ipp::operation::getJobAttributes, 2, [&](ipp::IPPWriter& w) {
            w.appendInteger("job-id", *held.jobID());
        }));
        EXPECT_EQ(job.jobState(), 9) << server.output();
    }
    machines.tearDown();
}

} // namespace
} // namespace brevanto::server
