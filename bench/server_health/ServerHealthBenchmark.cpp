// One health poll over a history of 10,000 records: the read on the worker
// (history.json and status.json decoded through the history store) and the
// part the main thread does with its result. Only the second can stall a
// window; the first decides how fresh the picture is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintUtility/services/agent/ServerManager.h"
#include "BrevantoPrintUtility/services/health/ServerHealth.h"
#include "platform/files/Files.h"
#include "platform/json/Json.h"

using namespace brevanto;

namespace {

// Sets both the number of records written and the number the read benchmark insists on getting
// back.
constexpr int historySize = 10000;

// Owns a temporary folder holding both JSON files and the store opened on it. The constructor
// writes the files first and opens the store last; the destructor goes the other way round.
struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<server::JobHistoryStore> store;

    Fixture() {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/bench-health-XXXXXX";
        dir = ::mkdtemp(pattern);
        json::Json list = json::Json::array();
        // Taken once, so that the records lie exactly one second apart, newest first, and the
        // heartbeat matches record 0.
        const auto t0 = std::chrono::system_clock::now();
        for (int i = 0; i < historySize; ++i) {
            server::JobRecord r;
            r.id = "job-" + std::to_string(i);
            // Multiples of 3 go to "shop": 3,334 of the 10,000 records, against 6,666 for "desk".
            r.printerID = i % 3 ? "desk" : "shop";
            r.printerName = "Printer " + r.printerID;
            r.name = "Shipping label " + std::to_string(i) + ".pdf";
            r.submitted = std::chrono::time_point_cast<std::chrono::seconds>(t0 - std::chrono::seconds(i));
            r.finished = r.submitted + std::chrono::seconds(2);
            // Indexes 0, 7, 14 up to 9,996 fail, which makes 1,429 failed records, each with a
            // message, and 8,571 completed ones with an empty message.
            r.state = i % 7 == 0 ? server::JobRecord::State::failed : server::JobRecord::State::completed;
            r.message = r.state == server::JobRecord::State::failed ? "The printer did not answer." : "";
            r.attempts = 1;
            list.push_back(r.toJSON());
        }
        files::atomicWrite(dir / "history.json", json::writePretty(list));
        server::ServerStatus status;
        status.heartbeat = std::chrono::time_point_cast<std::chrono::seconds>(t0);
        status.pid = 1;
        files::atomicWrite(dir / "status.json", json::writePretty(status.toJSON()));
        store = std::make_unique<server::JobHistoryStore>(dir);
    }
    ~Fixture() {
        // The store goes before its folder, so it is never left open on deleted files.
        store.reset();
        // With an error code remove_all reports a failed removal here instead of throwing out of
        // the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // The lambdas capture this, so an environment must not outlive its fixture; the static one
    // below lasts until the program exits.
    utility::ServerHealth::Environment environment() {
        utility::ServerHealth::Environment env;
        env.readStatus = [this] { return store->serverStatus(); };
        env.readRecords = [this] { return store->records(); };
        // A constant answer keeps any real probing out of the measurement.
        env.probe = [] { return false; };
        env.now = [] { return std::chrono::system_clock::now(); };
        return env;
    }
};

// Never asked: no restart is requested here.
struct IdleAgent final : utility::ServerAgentBackend {
    utility::AgentStatus status() override { return utility::AgentStatus::enabled; }
    std::expected<void, utility::AgentError> registerAgent() override { return {}; }
    std::expected<void, utility::AgentError> unregisterAgent() override { return {}; }
    std::expected<void, utility::AgentError> restart() override { return {}; }
};

// Both benchmarks share this one fixture. Each calls it before its loop, so writing the 10,000
// records is not timed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_HealthPollRead10000(benchmark::State& state) {
    auto env = fixture().environment();
    for (auto _ : state) {
        auto result = utility::ServerHealth::read(env);
        // A shorter history would mean less decoding and a flattering time, so a wrong count is
        // reported as an error.
        if (result.records.size() != historySize) state.SkipWithError("history not read whole");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_HealthPollRead10000)->Unit(benchmark::kMillisecond);

// What the main thread does with a poll's result: assign and announce.
void BM_HealthPollMainThread10000(benchmark::State& state) {
    auto env = fixture().environment();
    // Read once, outside the loop, because only the applying is measured here.
    const auto result = utility::ServerHealth::read(env);
    // Declared before health, and therefore destroyed after it, since the environment holds only a
    // plain pointer to the manager.
    utility::ServerManager manager({std::make_shared<IdleAgent>(), {}, {}, {}, {}});
    env.agent = &manager;
    utility::ServerHealth health(env);
    for (auto _ : state) {
        // apply is handed its result by move, so each iteration needs a fresh copy; copying 10,000
        // records is kept off the clock.
        state.PauseTiming();
        auto copy = result;
        state.ResumeTiming();
        health.apply(std::move(copy));
    }
}
BENCHMARK(BM_HealthPollMainThread10000)->Unit(benchmark::kMicrosecond);

} // namespace
