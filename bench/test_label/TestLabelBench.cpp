// The test label as the settings page prints it: drawn with cairo and
// pango, then dithered and packed to one bit per dot, on the main thread
// before the send. A 4 × 6 in label at 203 dpi and at 600 dpi.
#include <benchmark/benchmark.h>

#include "BrevantoPrintUtility/printerpage/testlabel/TestLabel.h"

using namespace brevanto::utility;

namespace {

void render(benchmark::State& state, std::int64_t width, std::int64_t height, double dpi) {
    for (auto _ : state) {
        auto page = renderTestLabel(width, height, "Warehouse · ZPL · 203 dpi", dpi, dpi);
        if (!page) state.SkipWithError("not rendered");
        benchmark::DoNotOptimize(page);
    }
    state.counters["dots"] = static_cast<double>(width * height);
}

void BM_TestLabel_812x1218(benchmark::State& state) { render(state, 812, 1218, 203); }
void BM_TestLabel_2400x3600(benchmark::State& state) { render(state, 2400, 3600, 600); }

} // namespace

BENCHMARK(BM_TestLabel_812x1218)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestLabel_2400x3600)->Unit(benchmark::kMillisecond);
