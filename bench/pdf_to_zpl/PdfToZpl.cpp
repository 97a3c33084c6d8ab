// A 4 × 6 inch shipping-label PDF turned into ZPL bytes the way a print job
// is: raw-language check, rasterising, dithering, ZPL. Pages per second and
// the process's peak resident memory, at 203 and 300 dpi; the rasterising
// step alone for comparison. Run each resolution on its own
// (--benchmark_filter) for a peak memory that belongs to it alone.
// childCPU_ms is the CPU per job of the barcode reader processes, which the
// benchmark's own CPU column leaves out. A 10-page A4 document (text and a
// barcode on each page) is converted the same way, and a 50-page one once
// for the peak memory it adds (peakRiseMiB) and what stays after it
// (afterMiB, against the resident size before the job).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"
#include "BrevantoPrinting/generators/ZPLGenerator.h"
#include "bench/support/OfficeDocument.h"
#include "bench/support/PeakMemory.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/vision/BarcodeDetector.h"

using namespace brevanto;

namespace {

double peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0; // kilobytes on Linux
}

// The barcode readers' CPU: those that ended and were waited for, and the
// resident ones still running.
double childCPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    for (int pid : vision::readerStatistics().waitingReaders) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto end = stat.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream fields(stat.substr(end + 2));
        std::string field;
        long long ticks = 0;
        // Fields 14 and 15 (user and system time) are the 12th and 13th after the name.
        for (int i = 1; i <= 13 && fields >> field; ++i)
            if (i >= 12) ticks += std::stoll(field);
        seconds += static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return seconds;
}

model::PrinterConfig zplPrinter(std::int64_t dpi) {
    model::PrinterConfig printer;
    printer.language = "ZPL";
    printer.resolution = {dpi, dpi};
    return printer;
}

// One job as the road converts it; its size in bytes, 0 (and the benchmark
// stopped) when it fails.
std::size_t convertOnce(benchmark::State& state, const std::string& pdf, const model::PrinterConfig& printer) {
    const printing::ZPLGenerator generator;
    auto pipeline = server::PDFPrintPipeline::makeDefault();
    auto out = pipeline.convertForPrinter(pdf::fixtures::asBytes(pdf), generator, printer, std::nullopt, 1);
    if (!out) {
        state.SkipWithError(out.error().message.c_str());
        return 0;
    }
    benchmark::DoNotOptimize(out->data());
    return out->size();
}

void convert(benchmark::State& state, const std::string& pdf, std::int64_t dpi) {
    const model::PrinterConfig printer = zplPrinter(dpi);
    std::size_t bytes = 0;
    const double childrenBefore = childCPUSeconds();
    for (auto _ : state)
        if ((bytes = convertOnce(state, pdf, printer)) == 0) break;
    state.counters["jobs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["childCPU_ms"] =
        (childCPUSeconds() - childrenBefore) * 1000.0 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["zplBytes"] = static_cast<double>(bytes);
    state.counters["peakRSS_MB"] = peakResidentBytes() / 1e6;
}

void BM_PdfToZpl(benchmark::State& state) { convert(state, pdf::fixtures::shippingLabelPDF(), state.range(0)); }
BENCHMARK(BM_PdfToZpl)->Arg(203)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_A4Document10Pages(benchmark::State& state) { convert(state, benchsupport::a4Document(10), 203); }
BENCHMARK(BM_A4Document10Pages)->Unit(benchmark::kMillisecond);

void BM_PeakMemoryA4Document50Pages(benchmark::State& state) {
    const std::string pdf = benchsupport::a4Document(50);
    const model::PrinterConfig printer = zplPrinter(203);
    const std::int64_t before = benchsupport::statusKiB("VmRSS:");
    benchsupport::resetPeak();
    for (auto _ : state)
        if (convertOnce(state, pdf, printer) == 0) break;
    state.counters["peakRiseMiB"] = double(benchsupport::statusKiB("VmHWM:") - before) / 1024.0;
    state.counters["afterMiB"] = double(benchsupport::statusKiB("VmRSS:") - before) / 1024.0;
}
BENCHMARK(BM_PeakMemoryA4Document50Pages)->Iterations(1)->Unit(benchmark::kMillisecond);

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
