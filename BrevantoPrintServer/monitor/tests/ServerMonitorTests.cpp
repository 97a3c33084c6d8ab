// The monitor's clock and the status it writes: the cadence of full and
// heartbeat ticks, and the ready / offline / error rule per printer.
#include "MonitorTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevanto::server {
namespace {

using namespace monitortest;
using PState = PrinterStatus::State;

class ServerMonitorTest : public MonitorFixture {};

// Time moves only by advance(), so ticks 1 to 5 fall 0.5, 1.5, 2.5, 3.5 and 4.5 seconds after
// start(). Ticks 1 and 5 take in the printer list and write a whole status; ticks 2 to 4 move the
// heartbeat alone.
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

    // The left-over record is settled by start() itself: it reads as failed while the tick count
    // is still 0, so no job from an earlier run shows as printing until a tick comes.
    monitor->start();
    const auto marked = world.history.findRecord("left-over");
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->state, JobRecord::State::failed);
    EXPECT_EQ(marked->message, "Interrupted when the server restarted.");
    EXPECT_EQ(monitor->tickCount(), 0);

    // 499 ms and then 1 ms more pin the first tick to exactly half a second; one long step would
    // also pass with an earlier tick.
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
    // The printer's own time equals the heartbeat, as a full tick stamps both with the same
    // instant.
    EXPECT_EQ(full->printers[0], (PrinterStatus{"desk", PState::ready, "", first}));
    // Each full tick adds one entry, the number of printers it covered: {1} here and {1, 2} after
    // the fifth tick. Heartbeats add none.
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
        // The comparison takes in each printer's time as well, so a heartbeat must keep the time
        // of the last full tick and not pass old results off as new.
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

// A heartbeat updates a status that is there but does not create one. With the file removed after
// tick 2, ticks 3 and 4 leave it missing and the full tick 5 brings it back.
TEST_F(ServerMonitorTest, ADeletedStatusIsWrittenAgainOnlyByTheNextFullTick) {
    monitor->start();
    advance(500ms); // tick 1
    ASSERT_TRUE(status());
    EXPECT_TRUE(status()->printers.empty()) << "no printers.json: an empty list";
    advance(1s); // tick 2
    // The assertion on remove() also proves that there was a file to delete; without it the later
    // absence would show nothing.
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

// An unanswered probe decides first and gives offline; a stored failure gives error only for a
// printer not found offline. The PDF, RawToFile and Bluetooth entries are not answered for here
// and still are not offline, so only a stored failure changes them from ready.
TEST_F(ServerMonitorTest, EachPrinterIsReadyOfflineOrErrorByItsProbeAndItsLastFailure) {
    // Every entry starts as a raw TCP printer and differs only in id, type and URI, so a differing
    // state comes from those, the answers and the stored failures.
    auto printer = [](const std::string& id, const std::string& type, const std::string& uri) {
        model::PrinterConfig p = rawTCPPrinter(id, uri);
        p.connectionType = type;
        return p;
    };
    model::PrinterConfigDocument document;
    document.printers = {
        printer("net", "Network", "socket://192.0.2.10:9100"),
        printer("failing", "Network", "192.0.2.11:9100"),
        printer("gone", "Network", "socket://192.0.2.12:9100"),
        printer("bonjour", "Bonjour", "bonjour://Desk%20Labels"),
        printer("usb", "USB", "usb://Zebra/ZD420?serial=1"),
        printer("pdf", "PDF", "PDF"),
        printer("file", "RawToFile", "/tmp/out"),
        printer("bt", "Bluetooth", "/dev/rfcomm0"),
    };
    answer("net");
    answer("failing");
    world.errors.set("failing", "Connection refused");
    // "gone" has a stored failure and no answer, which shows the order of the rule: it must read
    // offline now, and its failure must wait until it can be reached.
    world.errors.set("gone", "an old failure");
    world.errors.set("pdf", "Couldn't save the PDF");
    // The snapshot is written directly, without start(), so no tick of the monitor adds a status
    // of its own.
    onQueue([&] { monitor->writeStatusSnapshot(document); });
    const SysTime at = stored();
    auto written = status();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->heartbeat, at);
    EXPECT_EQ(written->printers,
              (std::vector<PrinterStatus>{
                  {"net", PState::ready, "", at},
                  {"failing", PState::error, "Connection refused", at},
                  {"gone", PState::offline, "No answer from socket://192.0.2.12:9100", at},
                  {"bonjour", PState::offline, "Bonjour printer not found", at},
                  {"usb", PState::offline, "USB printer not connected", at},
                  {"pdf", PState::error, "Couldn't save the PDF", at},
                  {"file", PState::ready, "", at},
                  {"bt", PState::ready, "", at},
              }));

    // A job on "failing" completes and "gone" answers again; "file" is no
    // longer configured.
    world.errors.remove("failing");
    // Only the answer changes for "gone"; its stored failure stays, so it goes from offline to
    // error and not to ready.
    answer("gone");
    // Index 6 is "file". Once it is erased "bt" moves from 7 to 6, which the last check relies on.
    document.printers.erase(document.printers.begin() + 6);
    // The second snapshot gets a later time than the first, so entries carried over with their old
    // time would fail the comparison.
    advance(1s);
    onQueue([&] { monitor->writeStatusSnapshot(document); });
    written = status();
    ASSERT_TRUE(written);
    ASSERT_EQ(written->printers.size(), 7u);
    EXPECT_EQ(written->printers[1], (PrinterStatus{"failing", PState::ready, "", stored()}));
    EXPECT_EQ(written->printers[2], (PrinterStatus{"gone", PState::error, "an old failure", stored()}))
        << "once reachable its failure shows again";
    EXPECT_EQ(written->printers[6].printerID, "bt");
}

// The spool keeps what jobs leave behind (archived PDFs, command files,
// copies for a retry); what no job refers to any more goes once it is a day
// old, at start and then hourly.
TEST_F(ServerMonitorTest, TheSpoolIsSweptOfFilesNoJobRefersToOnceADayOld) {
    const fs::path spool = world.jobs->directory();
    const fs::path pending = world.jobs->pendingDirectory();
    fs::create_directories(pending);
    const JobStore::Job known = world.jobs->createJob("still known");
    // 25 and 23 hours lie on either side of the one-day limit, so age alone separates orphan.bin,
    // which goes, from recent.bin, which stays.
    const SysTime old = now - std::chrono::hours(25), young = now - std::chrono::hours(23);
    struct Case {
        fs::path path;
        SysTime modified;
        bool stays;
    };
    const std::vector<Case> cases = {
        {spool / "job-100-20260101T000000Z.pdf", old, false},  // an archive of a job long gone
        {spool / "job-100.zpl", old, false},                   // its command file, even empty
        {spool / "job-101.zpl", young, true},                  // not a day old yet
        {spool / ("job-" + std::to_string(known.id) + ".zpl"), old, true}, // the table still has the job
        {spool / "notes.txt", old, true},                      // not a job's file
        {pending / "kept.bin", old, true},                     // a failed job's copy for a retry
        {pending / "orphan.bin", old, false},
        {pending / "recent.bin", young, true},
    };
    for (const auto& c : cases) {
        // The .zpl files are written empty, so that a size of zero is shown to protect nothing.
        ASSERT_TRUE(files::atomicWrite(c.path, c.path.extension() == ".zpl" ? "" : "bytes"));
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(c.modified.time_since_epoch()).count();
        // utimensat wants whole seconds and the nanoseconds left over: 1,500,000,000 ns becomes
        // {1, 500000000}. The two entries are access and modification time. This has to follow the
        // write, which would set the modification time to the present again.
        const timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000}, {ns / 1'000'000'000, ns % 1'000'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, c.path.c_str(), times, 0), 0);
    }
    // This record's payloadFile is the one thing that tells kept.bin from orphan.bin, which has
    // the same age and folder.
    JobRecord failed;
    failed.id = "failed-job";
    failed.state = JobRecord::State::failed;
    failed.payloadFile = "kept.bin";
    world.history.upsert(failed);

    // An unreadable history refers to nothing anyone can tell: nothing goes.
    const std::string history = readAll(world.history.historyPath());
    ASSERT_TRUE(files::atomicWrite(world.history.historyPath(), "{not json"));
    // The sweep runs here with the files already aged, so those due to go survive only because the
    // history cannot be read. The good history is put back before start(), or its sweep would keep
    // them too.
    onQueue([&] { monitor->sweepSpool(); });
    for (const auto& c : cases) EXPECT_TRUE(fs::exists(c.path)) << c.path;
    ASSERT_TRUE(files::atomicWrite(world.history.historyPath(), history));

    monitor->start();
    for (const auto& c : cases) EXPECT_EQ(fs::exists(c.path), c.stays) << c.path;
    // The three are the archived PDF, job-100.zpl and orphan.bin, the cases with stays false.
    EXPECT_TRUE(log.contains("[Monitor] removed 3 spool file(s) of jobs gone for more than a day")) << log.all();
}

} // namespace
} // namespace brevanto::server
