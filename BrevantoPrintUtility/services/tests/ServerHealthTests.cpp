/*
 * Checks how the print server's state is worked out from its status file, its job records and a
 * probe of its port, and how restart and repair are carried out. A harness holds the inputs and
 * passes them in as functions, with a clock the tests set and short time windows. Polls read away
 * from the main thread and report back through the event loop, so tests start one and wait for its
 * signal. Work for the service manager is queued by the harness and runs only when a test calls
 * it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <mutex>
#include <thread>

#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintUtility/services/agent/ServerManager.h"
#include "BrevantoPrintUtility/services/health/ServerHealth.h"
#include "BrevantoPrintUtility/services/tests/FakeAgentBackend.h"
#include "BrevantoPrintUtility/services/tests/QtEventLoop.h"
#include "platform/files/Files.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace std::chrono_literals;
using server::JobRecord;
using server::PrinterStatus;
using server::ServerStatus;

namespace {

// A fixed moment from which heartbeat ages are measured, so that the results do not depend on the
// real clock.
const server::WallTime t0 = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};

// The functions from environment() read these members through the harness, so it must outlive the
// ServerHealth built from it; the tests declare it first. The mutex covers status, records,
// portAnswers and now, which a poll reads from another thread.
struct HealthHarness {
    HealthHarness() { test::qtApplication(); }

    std::mutex mutex;
    std::optional<ServerStatus> status;
    std::vector<JobRecord> records;
    bool portAnswers = false;
    std::atomic<int> probes{0};
    // Set once and never cleared: a single status read on the main thread anywhere in a test
    // leaves its mark.
    std::atomic<bool> readOnMainThread{false};
    server::WallTime now = t0;

    // Stands before backend because members are initialised in the order they are declared and
    // backend's initialiser uses it.
    std::chrono::milliseconds agentClock{0};
    std::shared_ptr<test::FakeAgentBackend> backend = std::make_shared<test::FakeAgentBackend>(agentClock);
    // Holds the manager's work instead of running it. A test can first see that nothing has been
    // done yet, then run the work by hand and look at the calls it made.
    std::vector<std::function<void()>> agentWork;
    ServerManager manager{ServerManager::Environment{
        backend, [this](std::function<void()> w) { agentWork.push_back(std::move(w)); }, [] { return true; },
        [](std::chrono::milliseconds) {}, [](std::string_view) {}}};

    ServerHealth::Environment environment() {
        ServerHealth::Environment env;
        // Takes the caller's thread as the main one, so this must be called from the test's own
        // thread.
        const auto mainThread = std::this_thread::get_id();
        env.readStatus = [this, mainThread] {
            if (std::this_thread::get_id() == mainThread) readOnMainThread = true;
            std::lock_guard lock(mutex);
            return status;
        };
        env.readRecords = [this] {
            std::lock_guard lock(mutex);
            return records;
        };
        env.probe = [this] {
            ++probes;
            std::lock_guard lock(mutex);
            return portAnswers;
        };
        env.now = [this] {
            std::lock_guard lock(mutex);
            return now;
        };
        env.agent = &manager;
        // Short enough for a test to wait out either window; the repair window is the longer of
        // the two.
        env.pollInterval = 50ms;
        env.restartWindow = 300ms;
        env.repairWindow = 400ms;
        return env;
    }

    // Moves the clock and leaves the heartbeat at t0: an age of 11900 ms sets now to t0 plus 11.9
    // s, and a negative age puts the heartbeat in the future.
    void heartbeatAge(std::chrono::milliseconds age) {
        std::lock_guard lock(mutex);
        ServerStatus s;
        s.heartbeat = t0;
        s.pid = 42;
        status = s;
        now = t0 + age;
    }

    // One poll, waited for.
    static void pollOnce(ServerHealth& health) {
        // Listens before asking for the poll, so that its end cannot be missed.
        QSignalSpy spy(&health, &ServerHealth::polled);
        health.poll();
        ASSERT_TRUE(test::pumpUntil([&] { return spy.count() > 0; }, 5s));
    }
};

// Only the id and the state vary; everything else is the same in each record.
JobRecord record(std::string id, JobRecord::State state) {
    JobRecord r;
    r.id = std::move(id);
    r.printerID = "desk";
    r.printerName = "Desk";
    r.name = "label.pdf";
    r.submitted = t0;
    r.state = state;
    return r;
}

} // namespace

// Walks the heartbeat across the limit: 11900 ms is still fresh and 12000 ms is stale. The probe
// counter shows that the port is asked only when the heartbeat does not settle the matter.
TEST(ServerHealth, HeartbeatAgeDecidesWithoutOrWithTheProbe) {
    HealthHarness h;
    ServerHealth health(h.environment());
    // Before the first poll the state is unknown, which is neither running nor stopped.
    EXPECT_EQ(health.running(), std::nullopt);

    h.heartbeatAge(11900ms);
    HealthHarness::pollOnce(health);
    EXPECT_EQ(health.running(), true);
    EXPECT_EQ(h.probes.load(), 0);
    EXPECT_FALSE(h.readOnMainThread.load());

    h.heartbeatAge(12000ms); // stale, and nothing answers
    HealthHarness::pollOnce(health);
    EXPECT_EQ(h.probes.load(), 1);
    EXPECT_EQ(health.running(), false);

    h.heartbeatAge(-5000ms); // a heartbeat in the future is fresh
    HealthHarness::pollOnce(health);
    EXPECT_EQ(health.running(), true);
    EXPECT_EQ(h.probes.load(), 1);

    // Stale, but the port answers: a server that is busy, not gone.
    h.heartbeatAge(60s);
    h.portAnswers = true;
    health.restartServer();
    HealthHarness::pollOnce(health);
    EXPECT_EQ(h.probes.load(), 2);
    EXPECT_EQ(health.running(), true);
    EXPECT_FALSE(health.restarting());
}

// With no status there is no heartbeat to judge, so the port alone decides: stopped while it is
// silent, running once it answers, which also ends a restart.
TEST(ServerHealth, MissingStatusIsDecidedByThePort) {
    HealthHarness h;
    ServerHealth health(h.environment());
    HealthHarness::pollOnce(health);
    EXPECT_EQ(health.running(), false);
    EXPECT_TRUE(health.statuses().empty());

    h.portAnswers = true;
    health.restartServer();
    ASSERT_TRUE(health.restarting());
    HealthHarness::pollOnce(health);
    EXPECT_EQ(health.running(), true);
    EXPECT_FALSE(health.restarting());
}

TEST(ServerHealth, StatusesAndAttentionFromTheServersFiles) {
    // Real files, read through the history store as the app does.
    test::TempDir dir;
    server::JobHistoryStore store(dir.path());
    // One record in each of six states, of which two are counted as needing attention below.
    for (auto [id, state] : {std::pair{"1", JobRecord::State::waiting}, {"2", JobRecord::State::failed},
                             {"3", JobRecord::State::held}, {"4", JobRecord::State::printing},
                             {"5", JobRecord::State::completed}, {"6", JobRecord::State::cancelled}})
        store.upsert(record(id, state));
    ServerStatus status;
    status.heartbeat = std::chrono::system_clock::now();
    status.pid = 7;
    PrinterStatus desk{"desk", PrinterStatus::State::offline, "No answer", t0};
    PrinterStatus deskAgain{"desk", PrinterStatus::State::error, "Jammed", t0};
    PrinterStatus shop{"shop", PrinterStatus::State::ready, "", t0};
    // The desk printer appears twice with another in between, so the expected result cannot come
    // from comparing neighbours only.
    status.printers = {desk, shop, deskAgain};
    store.writeServerStatus(status);

    HealthHarness h;
    auto env = h.environment();
    env.readStatus = [&] { return store.serverStatus(); };
    env.readRecords = [&] { return store.records(); };
    // The heartbeat above was written with the real clock, so its age must be measured with that
    // clock too. The probe still answers no, which means running can only come from the heartbeat.
    env.now = [] { return std::chrono::system_clock::now(); };
    ServerHealth health(env);
    HealthHarness::pollOnce(health);

    EXPECT_EQ(health.running(), true);
    EXPECT_EQ(health.records().size(), 6u);
    EXPECT_EQ(health.attentionCount(), 2);
    ASSERT_EQ(health.statuses().size(), 2u);
    EXPECT_EQ(health.statuses().at("shop"), shop);
    EXPECT_EQ(health.statuses().at("desk"), deskAgain); // one id twice: the later entry

    // An unreadable history is an empty one.
    ASSERT_TRUE(files::atomicWrite(store.historyPath(), "[{\"id\": 1"));
    HealthHarness::pollOnce(health);
    EXPECT_TRUE(health.records().empty());
    EXPECT_EQ(health.attentionCount(), 0);
}

// Each poll names the printers whose entry differs from the poll's before,
// found on the reader's thread, so that listeners look at those alone.
TEST(ServerHealth, APollNamesOnlyTheStatusesThatChanged) {
    HealthHarness h;
    ServerHealth health(h.environment());
    std::vector<PrinterStatus> printers;
    for (int i = 0; i < 500; ++i)
        printers.push_back({"P" + std::to_string(i), PrinterStatus::State::ready, "", t0});
    // Publishes the current list under the lock. The heartbeat equals the harness's clock, so its
    // age is zero and it is fresh.
    auto report = [&] {
        std::lock_guard lock(h.mutex);
        ServerStatus s;
        s.heartbeat = t0;
        s.pid = 42;
        s.printers = printers;
        h.status = s;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> changed;
    };
    // The cases build on each other: each changes the list the last one left, so their order
    // matters. The ids expected come in text order, which puts P300 before P7.
    const Case cases[] = {
        {"the first poll: every entry is new", [] {}, {}},
        {"the same again", [] {}, {}},
        {"one state", [&] { printers[250].state = PrinterStatus::State::offline; }, {"P250"}},
        {"one message and one time",
         [&] {
             printers[7].message = "Jammed";
             printers[300].updated = t0 + 1s;
         },
         {"P300", "P7"}},
        {"one gone and one new",
         [&] {
             // Every later printer moves up one place. Only P10 is expected as gone, so entries
             // have to be compared by id and not by position.
             printers.erase(printers.begin() + 10);
             printers.push_back({"Q", PrinterStatus::State::error, "x", t0});
         },
         {"P10", "Q"}},
        {"one id twice: the later entry counts",
         [&] { printers.push_back({"P20", PrinterStatus::State::error, "again", t0}); },
         {"P20"}},
    };
    for (const Case& c : cases) {
        c.change();
        report();
        HealthHarness::pollOnce(health);
        // The expected list of the first case is left empty, as all 500 ids would be in it; their
        // number is checked instead.
        if (std::string_view(c.what).starts_with("the first")) {
            EXPECT_EQ(health.changedStatuses().size(), 500u) << c.what;
        } else {
            EXPECT_EQ(health.changedStatuses(), c.changed) << c.what;
        }
    }
    EXPECT_EQ(health.statuses().at("P20").message, "again");
    // One id left, one came, and the second P20 shares its id with the first: 501 entries in the
    // list, 500 ids.
    EXPECT_EQ(health.statuses().size(), 500u);
    EXPECT_FALSE(h.readOnMainThread);
    // No status file: every entry is gone.
    {
        std::lock_guard lock(h.mutex);
        h.status.reset();
    }
    HealthHarness::pollOnce(health);
    EXPECT_TRUE(health.statuses().empty());
    EXPECT_EQ(health.changedStatuses().size(), 500u);
}

TEST(ServerHealth, StartPollsAtOnceThenOnItsTimerOnce) {
    HealthHarness h;
    h.heartbeatAge(1s);
    ServerHealth health(h.environment());
    QSignalSpy polls(&health, &ServerHealth::polled);
    QSignalSpy records(&health, &ServerHealth::recordsChanged);
    health.start();
    // The second call must not add another timer, which the count of child timers below confirms.
    health.start();
    EXPECT_TRUE(health.timerStarted());
    EXPECT_EQ(health.findChildren<QTimer*>().size(), 1);
    // The poll at the start accounts for one; reaching four takes the timer, at 50 ms intervals.
    ASSERT_TRUE(test::pumpUntil([&] { return polls.count() >= 4; }, 5s));
    // Every poll assigns again, changed or not.
    EXPECT_GE(records.count(), 4);
}

// The status decides what a restart does: an enabled agent is restarted, one that is not
// registered is registered. It is read only when the queued work runs.
TEST(ServerHealth, RestartKickstartsAnEnabledAgentAndRegistersAnotherForAtMostItsWindow) {
    HealthHarness h;
    ServerHealth health(h.environment());
    QSignalSpy restarting(&health, &ServerHealth::restartingChanged);

    // Nothing of systemd is asked on the main thread: the status neither.
    h.backend->current = AgentStatus::enabled;
    health.restartServer();
    EXPECT_TRUE(health.restarting());
    EXPECT_EQ(h.backend->statusReads, 0);
    ASSERT_EQ(h.agentWork.size(), 1u);
    // Runs the queued work here, in place of the thread it would otherwise go to.
    h.agentWork.front()();
    EXPECT_EQ(h.backend->callNames(), std::vector<std::string>{"restart"});
    // Nothing answers: the window ends it.
    ASSERT_TRUE(test::pumpUntil([&] { return !health.restarting(); }, 2s));

    // Clears what the first half recorded, so that the counts below belong to the second restart
    // alone.
    h.backend->calls.clear();
    h.backend->statusReads = 0;
    h.agentWork.clear();
    h.backend->current = AgentStatus::notRegistered;
    health.restartServer();
    EXPECT_TRUE(h.backend->calls.empty());
    EXPECT_EQ(h.backend->statusReads, 0);
    ASSERT_EQ(h.agentWork.size(), 1u);
    h.agentWork.front()();
    EXPECT_EQ(h.backend->callNames(), std::vector<std::string>{"register"});
    EXPECT_TRUE(health.restarting());
    // A fresh heartbeat at the next poll ends it before the window.
    h.heartbeatAge(1s);
    HealthHarness::pollOnce(health);
    EXPECT_FALSE(health.restarting());
}

// A repair takes the agent out and puts it back, in that order. It shows as restarting until its
// own window of 400 ms has passed, as no server ever answers here.
TEST(ServerHealth, RepairReRegistersAndShowsRestartingUntilItsWindowEnds) {
    HealthHarness h;
    ServerHealth health(h.environment());
    health.repairServer();
    EXPECT_TRUE(health.restarting());
    ASSERT_EQ(h.agentWork.size(), 1u);
    h.agentWork.front()();
    EXPECT_EQ(h.backend->callNames(), (std::vector<std::string>{"unregister", "register"}));
    HealthHarness::pollOnce(health); // nothing answers: still restarting
    EXPECT_TRUE(health.restarting());
    ASSERT_TRUE(test::pumpUntil([&] { return !health.restarting(); }, 2s));
}

// Three polls are asked for in a row. The first one reads; the second and third arrive while it
// does and become a single further poll, which makes two reads in all.
TEST(ServerHealth, PollsAskedForWhileOneReadsAreFoldedIntoOneMore) {
    HealthHarness h;
    std::atomic<int> reads{0};
    std::atomic<bool> release{false};
    auto env = h.environment();
    // Holds the first read until the test lets go, so the later requests are sure to come while it
    // is still unfinished.
    env.readRecords = [&] {
        ++reads;
        while (!release) std::this_thread::sleep_for(1ms);
        return std::vector<JobRecord>{};
    };
    ServerHealth health(env);
    QSignalSpy polls(&health, &ServerHealth::polled);
    health.poll();
    health.poll();
    health.poll();
    release = true;
    ASSERT_TRUE(test::pumpUntil([&] { return polls.count() >= 2; }, 5s));
    // Keeps turning the loop after the second poll, so that a wrongly queued third would show up
    // in the counts. No timer was started that could add polls of its own.
    test::pumpFor(100ms);
    EXPECT_EQ(reads.load(), 2);
    EXPECT_EQ(polls.count(), 2);
}
