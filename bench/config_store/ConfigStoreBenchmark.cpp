// Reading printers.json of 20 printers with many sizes and print actions
// (about 0.5 MB): the document as a copy of its own against the shared
// read-only view, and the quit check of those printers reading the file
// once per printer against once for the whole check.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

#include "BrevantoPrintUtility/app/UnappliedPrinters.h"
#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "bench/support/LargeConfigStore.h"

using namespace brevanto;

namespace {

void BM_DocumentCopy(benchmark::State& state) {
    benchsupport::LargeConfigStore f;
    for (auto _ : state) benchmark::DoNotOptimize(f.store->document().printers.size());
    state.counters["document_bytes"] = static_cast<double>(f.bytes);
}
BENCHMARK(BM_DocumentCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocumentView(benchmark::State& state) {
    benchsupport::LargeConfigStore f;
    for (auto _ : state) benchmark::DoNotOptimize(f.store->documentView()->printers.size());
    state.counters["document_bytes"] = static_cast<double>(f.bytes);
}
BENCHMARK(BM_DocumentView)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file's printers restored into a fresh model store, so that each is
// compared with its record in full.
struct QuitCheckFixture {
    int argc = 1;
    char name[6] = "bench";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    benchsupport::LargeConfigStore files;
    std::unique_ptr<utility::ModelContainer> container = utility::openModelContainer(files.dir / "utility.store");
    QuitCheckFixture() { utility::ConfigImporter::restore(container->mainContext(), *files.store); }
};

void BM_QuitCheckReadingPerPrinter(benchmark::State& state) {
    QuitCheckFixture f;
    const auto printers = f.container->mainContext().fetchPrinters();
    for (auto _ : state) {
        int unapplied = 0;
        for (const utility::PrinterSettings* p : *printers) unapplied += p->hasUnappliedChanges(f.files.store.get());
        benchmark::DoNotOptimize(unapplied);
    }
    state.counters["printers"] = static_cast<double>(printers->size());
}
BENCHMARK(BM_QuitCheckReadingPerPrinter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuitCheck(benchmark::State& state) {
    QuitCheckFixture f;
    const utility::ChangeServices services{f.files.store.get(), nullptr, nullptr};
    for (auto _ : state)
        benchmark::DoNotOptimize(utility::unappliedPrinters(f.container->mainContext(), services).size());
    state.counters["printers"] = static_cast<double>(f.container->mainContext().fetchPrinters()->size());
}
BENCHMARK(BM_QuitCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
