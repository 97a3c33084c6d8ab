// Lookups over the printer model catalogue: the first use of a process
// (which builds the table, and for device matching the sorted makes too) and
// warm lookups of every row.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "BrevantoPrinting/catalogue/PrinterModel.h"

using brevanto::printing::PrinterModel;

namespace {

// Runs `work` in a forked child, whose copy of this process has not touched
// the catalogue yet, and returns the seconds it took there. The cold
// benchmarks run before any warm one, so the parent's catalogue is unbuilt.
template <typename F>
double secondsInFreshChild(F work) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const auto start = std::chrono::steady_clock::now();
        work();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (write(fds[1], &s, sizeof s) != sizeof s) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double s = 0;
    if (read(fds[0], &s, sizeof s) != sizeof s) std::abort();
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return s;
}

void FindFirstUse(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(secondsInFreshChild([] { benchmark::DoNotOptimize(PrinterModel::find("Zebra", "GK420d")); }));
}
BENCHMARK(FindFirstUse)->UseManualTime()->Unit(benchmark::kMicrosecond);

void MatchDeviceFirstUse(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(secondsInFreshChild([] {
            benchmark::DoNotOptimize(PrinterModel::matchDevice("Zebra Technologies", "ZTC GK420d", 0x0A5F));
        }));
}
BENCHMARK(MatchDeviceFirstUse)->UseManualTime()->Unit(benchmark::kMicrosecond);

std::vector<std::pair<std::string, std::string>> everyRow() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& m : PrinterModel::all()) rows.emplace_back(m.make, m.model);
    return rows;
}

// Every row once per iteration: the exact pair of each, so later rows walk
// further; items/s is lookups per second.
void FindEveryRow(benchmark::State& state) {
    const auto rows = everyRow();
    for (auto _ : state)
        for (const auto& [make, model] : rows) benchmark::DoNotOptimize(PrinterModel::find(make, model));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(FindEveryRow)->Unit(benchmark::kMicrosecond);

// An unlisted model: both passes, the second stopping at the make's first row.
void FindUnlistedModel(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PrinterModel::find("Custom", "Unlisted"));
}
BENCHMARK(FindUnlistedModel);

// Each row as a device would name itself: the make as manufacturer, the
// model as product, no vendor ID.
void MatchDeviceEveryRow(benchmark::State& state) {
    const auto rows = everyRow();
    for (auto _ : state)
        for (const auto& [make, model] : rows)
            benchmark::DoNotOptimize(PrinterModel::matchDevice(make, model, 0));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(MatchDeviceEveryRow)->Unit(benchmark::kMillisecond);

void MatchDeviceByVendorOnly(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PrinterModel::matchDevice(std::nullopt, std::nullopt, 0x0A5F));
}
BENCHMARK(MatchDeviceByVendorOnly);

} // namespace
