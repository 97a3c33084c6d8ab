// The monitor's clock and the status it writes: the cadence of full and
// heartbeat ticks, and the ready / offline / error rule per printer.
#include "MonitorTestSupport.h"

#include <unistd.h>

namespace brevanto::server {
namespace {

using namespace monitortest;
using PState = PrinterStatus::State;

class ServerMonitorTest : public MonitorFixture {};

TEST_F(ServerMonitorTest, FirstTickAfterHalfASecondIsFullThenHeartbeatsUntilTheFifth) {
    model::PrinterConfig desk = pdfPrinter("desk", "Desk", out.path());
    world.savePrinters({desk});
    // A record the last run left printing.
    JobRecord left;
    left.id = "left-over";
    left.printerID = "desk";
    left.name = "label";
    left.submitted = now - std::chrono::minutes(5);
    left.state = JobRecord::State::printing;
    world.history.upsert(left);

    monitor->start();
    const auto marked = world.history.findRecord("left-over");
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->state, JobRecord::State::failed);
    EXPECT_EQ(marked->message, "Interrupted when the server restarted.");
    EXPECT_EQ(monitor->tickCount(), 0);

    advance(499ms);
    EXPECT_EQ(monitor->tickCount(), 0);
    EXPECT_FALSE(status()) << "nothing before the first tick";

    advance(1ms);
    EXPECT_EQ(monitor->tickCount(), 1);
    const SysTime first = stored();
    auto full = status();
    ASSERT_TRUE(full) << "the first tick is a full one";
    EXPECT_EQ(full->pid, static_cast<std::int32_t>(::getpid()));
    EXPECT_EQ(full->heartbeat, first);
    ASSERT_EQ(full->printers.size(), 1u);
    EXPECT_EQ(full->printers[0], (PrinterStatus{"desk", PState::ready, "", first}));
    EXPECT_EQ(refreshesSoFar(), std::vector<std::size_t>{1});

    // A printer added now shows at the next full tick only.
    world.savePrinters({desk, pdfPrinter("back", "Back", out.path())});
    for (int tick = 2; tick <= 4; ++tick) {
        advance(1s);
        EXPECT_EQ(monitor->tickCount(), tick);
        auto beat = status();
        ASSERT_TRUE(beat);
        EXPECT_EQ(beat->heartbeat, stored()) << "tick " << tick;
        EXPECT_EQ(beat->pid, full->pid);
        EXPECT_EQ(beat->printers, full->printers) << "tick " << tick;
    }
    EXPECT_EQ(refreshesSoFar(), std::vector<std::size_t>{1});

    advance(1s);
    EXPECT_EQ(monitor->tickCount(), 5);
    full = status();
    ASSERT_TRUE(full);
    ASSERT_EQ(full->printers.size(), 2u);
    EXPECT_EQ(full->printers[1].printerID, "back");
    EXPECT_EQ(full->heartbeat, stored());
    EXPECT_EQ(refreshesSoFar(), (std::vector<std::size_t>{1, 2}));
}

TEST_F(ServerMonitorTest, ADeletedStatusIsWrittenAgainOnlyByTheNextFullTick) {
    monitor->start();
    advance(500ms); // tick 1
    ASSERT_TRUE(status());
    EXPECT_TRUE(status()->printers.empty()) << "no printers.json: an empty list";
    advance(1s); // tick 2
    ASSERT_TRUE(fs::remove(world.history.statusPath()));
    advance(1s); // tick 3
    advance(1s); // tick 4
    EXPECT_FALSE(fs::exists(world.history.statusPath()));
    advance(1s); // tick 5
    ASSERT_TRUE(status());
    EXPECT_EQ(status()->heartbeat, stored());
    advance(1s); // tick 6: the heartbeat goes on
    EXPECT_EQ(status()->heartbeat, stored());
}

} // namespace
} // namespace brevanto::server
