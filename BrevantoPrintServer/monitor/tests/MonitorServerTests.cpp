// The monitor in the server program itself: a job held because its raw
// printer's port was closed arrives once the printer listens, and
// status.json keeps a fresh heartbeat while the server runs.
#include "MonitorTestSupport.h"

#include "BrevantoPrintServer/testsupport/RunningServer.h"

namespace brevanto::server {
namespace {

using namespace monitortest;
using testsupport::RunningServer;
using Steady = std::chrono::steady_clock;

// Follows one job through a running server process: sent over IPP while the printer's port is
// closed, held, then released by the monitor once the port opens. The test shares only files with
// the server, so it reads records and status through its own store on the same directory and polls
// with time limits. The configuration is written before the server starts, and the waiting state
// is confirmed before the printer may listen; otherwise the job could be printed without ever
// being held.
TEST(MonitorServer, AJobHeldForAClosedPortArrivesOnceThePrinterListens) {
    test::TempHome home;
    model::ConfigStore config{{"Brevanto", "BrevantoPrintColour"}, "printers.json"};
    JobHistoryStore history(config.directory());
    // A deferred printer already has an address to put in the configuration but does not accept
    // connections until startListening.
    LoopbackPrinter printer{LoopbackPrinter::deferred};
    testsupport::writeConfiguration({rawTCPPrinter("dock", printer.address())});
    RunningServer server(SERVER_PATH);
    ASSERT_GT(server.port(), 0) << server.output();
    const auto port = static_cast<std::uint16_t>(server.port());

    const Reply held = readReply(postIPP("127.0.0.1", port, "/ipp/print/dock",
                                         ippRequest(ipp::operation::printJob, 1, {}, labelPDF())));
    // In IPP, job state 4 is pending-held: the job was accepted but is not being processed.
    EXPECT_EQ(held.jobState(), 4) << server.output();
    auto records = history.records();
    ASSERT_EQ(records.size(), 1u) << server.output();
    const JobRecord waiting = records[0];
    EXPECT_EQ(waiting.state, JobRecord::State::waiting);
    EXPECT_EQ(waiting.reason, "offline");
    EXPECT_EQ(waiting.message, "No answer from " + printer.address());
    EXPECT_TRUE(waitFor(
        [&] {
            const auto s = history.serverStatus();
            return s && s->isFresh() && s->printers.size() == 1 &&
                   s->printers[0].state == PrinterStatus::State::offline;
        },
        10s))
        << server.output();

    printer.startListening();
    const auto listening = Steady::now();
    ASSERT_TRUE(printer.waitForJobs(1, 20s)) << server.output();
    // Measured up to the first byte received, so it includes the wait for the monitor's next look
    // at the printer as well as the connection.
    const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(printer.firstBytes()[0] - listening);
    std::printf("listener started to held job's first byte: %lld ms\n", static_cast<long long>(latency.count()));
    EXPECT_NE(printer.jobs()[0].find("^XA"), std::string::npos);
    ASSERT_TRUE(waitFor(
        [&] {
            const auto r = history.findRecord(waiting.id);
            return r && r->state == JobRecord::State::completed;
        },
        10s))
        << server.output();
    EXPECT_EQ(history.records().size(), 1u) << "the waiting record itself completed";
    EXPECT_NE(server.output().find("[Queue] printer back online — releasing " + waiting.name + " → Dock Printer"),
              std::string::npos)
        << server.output();

    // The heartbeat goes on being renewed, and the printer shows ready.
    const WallTime before = history.serverStatus()->heartbeat;
    // A strictly later heartbeat is required, so a status file left from before the release cannot
    // satisfy the check.
    EXPECT_TRUE(waitFor(
        [&] {
            const auto s = history.serverStatus();
            return s && s->heartbeat > before && s->isFresh() && s->printers.size() == 1 &&
                   s->printers[0].state == PrinterStatus::State::ready;
        },
        10s))
        << server.output();
    // A different process id shows that the status was written by the server and not by this test.
    EXPECT_NE(history.serverStatus()->pid, static_cast<std::int32_t>(::getpid()));
}

} // namespace
} // namespace brevanto::server
