// A 4 × 6 inch shipping-label PDF turned into ZPL bytes the way a print job
// is: raw-language check, rasterising, dithering, ZPL. Pages per second and
// the process's peak resident memory, at 203 and 300 dpi; the rasterising
// step alone for comparison. Run each resolution on its own
// (--benchmark_filter) for a peak memory that belongs to it alone.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"
#include "BrevantoPrinting/generators/ZPLGenerator.h"
#include "platform/pdf/tests/PDFFixtures.h"

using namespace brevanto;

namespace {

double peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0; // kilobytes on Linux
}

void BM_PdfToZpl(benchmark::State& state) {
    const std::string pdf = pdf::fixtures::shippingLabelPDF();
    model::PrinterConfig printer;
    printer.language = "ZPL";
    printer.resolution = {state.range(0), state.range(0)};
    const printing::ZPLGenerator generator;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto pipeline = server::PDFPrintPipeline::makeDefault();
        auto out = pipeline.convertForPrinter(pdf::fixtures::asBytes(pdf), generator, printer, std::nullopt, 1);
        if (!out) {
            state.SkipWithError(out.error().message.c_str());
            break;
        }
        bytes = out->size();
        benchmark::DoNotOptimize(out->data());
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["zplBytes"] = static_cast<double>(bytes);
    state.counters["peakRSS_MB"] = peakResidentBytes() / 1e6;
}
BENCHMARK(BM_PdfToZpl)->Arg(203)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_RasterizeOnly(benchmark::State& state) {
    const std::string pdf = pdf::fixtures::shippingLabelPDF();
    const server::PDFKitRasterizer rasterizer;
    for (auto _ : state) {
        auto pages = rasterizer.rasterize(pdf::fixtures::asBytes(pdf), state.range(0), state.range(0));
        if (!pages) {
            state.SkipWithError("rasterising failed");
            break;
        }
        benchmark::DoNotOptimize(pages->data());
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peakRSS_MB"] = peakResidentBytes() / 1e6;
}
BENCHMARK(BM_RasterizeOnly)->Arg(203)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace
