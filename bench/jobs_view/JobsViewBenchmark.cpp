// The jobs page's work for one poll of a 200-record history (the server's
// limit), offscreen: the list model's update by id, and the whole page's
// frame (the update, the cards' buttons, layout and painting).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QPixmap>

#include "BrevantoPrintUtility/mainwindow/JobListModel.h"
#include "BrevantoPrintUtility/mainwindow/JobsView.h"
#include "BrevantoPrintUtility/services/health/ServerHealth.h"

using namespace brevanto;
using namespace brevanto::utility;
using State = server::JobRecord::State;

namespace {

// The application is created on the first call and kept until the process ends, because each
// widget or model needs it alive. argc and argv are static since QApplication holds on to them for
// its whole lifetime.
QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_jobs_view";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        // Must come before the constructor, which reads the variable once to choose its platform
        // plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// 200 jobs of every kind; `generation` changes each job's message, so every
// card differs from the last poll's.
std::vector<server::JobRecord> history(int generation) {
    // Ids and states depend on i alone, so two generations match record by record. The submit
    // times come from the clock at each call, so two calls differ in them as well as in the
    // message; copy a history where records must stay equal.
    std::vector<server::JobRecord> out;
    const State states[] = {State::waiting, State::failed, State::completed, State::printing, State::held,
                            State::cancelled};
    for (int i = 0; i < 200; ++i) {
        server::JobRecord r;
        r.id = "job-" + std::to_string(i);
        r.printerID = "dock";
        r.printerName = "Dock Labels";
        r.name = "Shipping label " + std::to_string(i) + ".pdf";
        r.submitted = std::chrono::system_clock::now() - std::chrono::minutes(i);
        r.state = states[i % 6];
        r.reason = r.state == State::failed ? "transmit" : "";
        r.message = "Attempt " + std::to_string(generation);
        // Both tests hold when i % 12 is 1, so 17 of the 34 failed jobs carry a payload file:
        // job-1, job-13 and on to job-193. job-7 failed too, but 7 % 4 is 3 and it gets none.
        if (r.state == State::failed && i % 4 == 1) r.payloadFile = r.id + ".pdf";
        // Completed means i % 6 is 2, so below 30 these are jobs 2, 8, 14, 20 and 26.
        if (r.state == State::completed && i < 30) r.reprintFile = r.id + ".bin";
        if (i % 10 == 2) r.actionIssues = std::vector<std::string>{"email|Office|refused"};
        out.push_back(std::move(r));
    }
    return out;
}

void BM_JobListModel_SameHistory(benchmark::State& state) {
    app();
    JobListModel model;
    const auto records = history(0);
    // Filled before the loop, so the timed calls compare equal histories and show the cost of a
    // poll that brought nothing new.
    model.setRecords(records);
    for (auto _ : state) model.setRecords(records);
}
BENCHMARK(BM_JobListModel_SameHistory)->Unit(benchmark::kMicrosecond);

void BM_JobListModel_EveryRecordChanged(benchmark::State& state) {
    app();
    JobListModel model;
    const auto a = history(0), b = history(1);
    bool flip = false;
    for (auto _ : state) {
        model.setRecords(flip ? a : b);
        flip = !flip;
    }
}
BENCHMARK(BM_JobListModel_EveryRecordChanged)->Unit(benchmark::kMicrosecond);

// Alternates two 200-record lists that share 199 equal records, so each switch after the first
// puts one record in and takes one out.
void BM_JobListModel_NewJobAtTheTop(benchmark::State& state) {
    app();
    JobListModel model;
    auto a = history(0);
    auto b = a;
    // Dropping job-199 keeps the list at 200 once the new job is in front.
    b.pop_back();
    server::JobRecord fresh = a.front();
    fresh.id = "fresh";
    b.insert(b.begin(), fresh);
    bool flip = false;
    for (auto _ : state) {
        model.setRecords(flip ? a : b);
        flip = !flip;
    }
}
BENCHMARK(BM_JobListModel_NewJobAtTheTop)->Unit(benchmark::kMicrosecond);

// One poll's frame: the records published, the page updated and drawn;
// `changed` jobs of the 200 differ from the last poll's.
void pollFrame(benchmark::State& state, int changed) {
    app();
    ServerHealth::Environment env;
    env.readStatus = [] { return std::optional<server::ServerStatus>(); };
    env.readRecords = [] { return std::vector<server::JobRecord>(); };
    env.probe = [] { return false; };
    // An hour between polls keeps the timer out of the measurement; the records arrive through
    // apply() below.
    env.pollInterval = std::chrono::hours(1);
    ServerHealth health(std::move(env));
    JobsView view(health, JobsView::Environment{[](auto, const std::string&) { return true; }, [] {}});
    view.resize(900, 700);
    view.show();
    const auto a = history(0);
    auto b = a;
    const auto other = history(1);
    // The changed jobs are spread evenly: 200 gives a step of 1 and replaces each record, 1 gives
    // a step of 200 and replaces just job-0. `changed` must stay within 0 to 200, as a larger
    // value makes the step 0.
    for (int i = 0; i < changed; ++i) b[std::size_t(i * (200 / changed))] = other[std::size_t(i * (200 / changed))];
    auto resultOf = [](const std::vector<server::JobRecord>& records) {
        ServerHealth::PollResult result;
        result.records = records;
        return result;
    };
    // The first fill and the first layout happen here, outside the timed loop.
    health.apply(resultOf(a));
    QApplication::processEvents();
    bool flip = false;
    for (auto _ : state) {
        health.apply(resultOf(flip ? a : b));
        // Runs the work that apply() left queued, so that grab() draws an up-to-date page.
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.grab());
        flip = !flip;
    }
}

void BM_JobsView_PollFrame_EveryJobChanged(benchmark::State& state) { pollFrame(state, 200); }
BENCHMARK(BM_JobsView_PollFrame_EveryJobChanged)->Unit(benchmark::kMillisecond);

void BM_JobsView_PollFrame_OneJobChanged(benchmark::State& state) { pollFrame(state, 1); }
BENCHMARK(BM_JobsView_PollFrame_OneJobChanged)->Unit(benchmark::kMillisecond);

} // namespace
