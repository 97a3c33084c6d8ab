// The server and the configuration app share history.json, status.json and
// the marker folder without any other channel. A second process (the app's
// side, server_history_tool) clears finished jobs and posts markers while
// this one records jobs, writes the status and collects the markers.
#include <gtest/gtest.h>

#include <set>
#include <spawn.h>
#include <sys/wait.h>

#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "platform/files/Files.h"
#include "platform/json/Json.h"
#include "platform/testing/TempHome.h"
#include "platform/time/Time.h"

// Declared by hand because POSIX leaves this to the program; spawnTool passes it on so that the
// tool runs with the same environment as the test.
extern char** environ;

using namespace brevanto;
using namespace brevanto::server;
namespace fs = std::filesystem;

namespace {

// The strings are named locals because posix_spawn wants writable char pointers that stay valid
// during the call. It returns an error number instead of setting errno; any failure becomes -1,
// which the caller's ASSERT_GT catches.
pid_t spawnTool(const fs::path& dir, int iterations) {
    std::string path = HISTORY_TOOL_PATH, d = dir.string(), mode = "app", n = std::to_string(iterations);
    char* argv[] = {path.data(), d.data(), mode.data(), n.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

bool historyIsWhole(const JobHistoryStore& store) {
    auto bytes = files::readFile(store.historyPath());
    if (!bytes) return true; // not written yet
    auto parsed = json::parse(*bytes);
    return parsed && json::decodeArray<JobRecord>(*parsed, [](const json::Json& e) { return JobRecord::fromJSON(e); });
}

} // namespace

TEST(TwoProcesses, AppClearingAndPostingNeverTearsOrUndoesTheServersWrites) {
    test::TempDir root;
    fs::path dir = root.path() / "cfg";
    JobHistoryStore store(dir);
    constexpr int kToolIterations = 400, kPrinting = 120;
    WallTime base = *timefmt::parseISO8601("2024-05-01T10:00:00Z");

    pid_t tool = spawnTool(dir, kToolIterations);
    ASSERT_GT(tool, 0);
    int status = 0;
    bool toolDone = false;
    // A multiset, so that a marker collected twice raises the count instead of vanishing into the
    // first copy.
    std::multiset<std::string> commands;
    int torn = 0, i = 0;
    // Runs until the tool has exited and all 120 printing jobs are recorded, whichever comes last,
    // so the two processes overlap for the tool's whole run.
    for (; !toolDone || i < kPrinting; ++i) {
        if (i < kPrinting) {
            JobRecord r;
            r.id = "printing-" + std::to_string(i);
            r.printerID = r.printerName = r.name = "p";
            r.submitted = base + std::chrono::seconds(i);
            store.upsert(r);
        }
        JobRecord done;
        // Forty ids are reused in turn: turn 45 writes done-5 again. The tool keeps finding
        // finished jobs to clear, while the test creates at most 120 + 40 = 160 different ids.
        done.id = "done-" + std::to_string(i % 40);
        done.printerID = done.printerName = done.name = "p";
        done.submitted = base + std::chrono::seconds(i);
        done.state = JobRecord::State::completed;
        store.upsert(done);
        store.writeServerStatus(ServerStatus{base + std::chrono::seconds(i), 1, {}});
        if (!historyIsWhole(store)) ++torn;
        for (const auto& c : store.pendingCommands()) commands.insert(std::string(toRaw(c.command)) + "|" + c.jobID);
        // WNOHANG polls without stopping the writes. Once the tool is reaped, toolDone prevents
        // another waitpid, which would fail because the child is gone.
        if (!toolDone && waitpid(tool, &status, WNOHANG) == tool) toolDone = true;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second process read a torn or undecodable file";
    EXPECT_EQ(torn, 0);

    // Every marker arrived exactly once.
    for (const auto& c : store.pendingCommands()) commands.insert(std::string(toRaw(c.command)) + "|" + c.jobID);
    // The total and the per-job counts belong together: 400 entries with each of the 400 expected
    // keys present once leaves no room for a lost, doubled or foreign marker.
    EXPECT_EQ(commands.size(), static_cast<std::size_t>(kToolIterations));
    for (int k = 0; k < kToolIterations; ++k) EXPECT_EQ(commands.count("retry|job-" + std::to_string(k)), 1u) << k;

    // No clear in the other process undid a job the server recorded meanwhile.
    auto list = store.records();
    std::set<std::string> present;
    for (const auto& r : list) present.insert(r.id);
    for (int k = 0; k < kPrinting; ++k) EXPECT_TRUE(present.contains("printing-" + std::to_string(k))) << k;
    EXPECT_LE(list.size(), JobHistoryStore::maxRecords);
}
