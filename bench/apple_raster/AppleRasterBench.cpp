// Apple Raster decoding into PDF: a 600 dpi US Letter page (5,100 × 6,600
// pixels) in sRGB and in grey, drawn like a shipping label (white margins,
// bars, runs of text-like literal pixels). MB/s counts the decoded page
// bytes; peakRiseMiB is how far one decoding raises the process's peak
// resident size, against pageMiB, the size of the page's bitmap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "BrevantoPrintServer/road/URFDocument.h"
#include "bench/support/PeakMemory.h"

using namespace brevanto;

namespace {

constexpr std::uint32_t width = 5100, height = 6600, dpi = 600;

void put32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

std::string letterPage(int bytesPerPixel) {
    std::string s("UNIRAST\0", 8);
    put32(s, 1);
    s.push_back(static_cast<char>(bytesPerPixel * 8));
    s += std::string(11, '\0');
    put32(s, width);
    put32(s, height);
    put32(s, dpi);
    s += std::string(8, '\0');
    std::mt19937 random(7);
    auto pixel = [&](std::uint8_t level) {
        for (int c = 0; c < bytesPerPixel; ++c) s.push_back(static_cast<char>(c == 0 ? level : level / 2));
    };
    for (std::uint32_t row = 0; row < height;) {
        const std::uint32_t band = row / 200;
        if (band % 3 == 0) { // a white band, as margins and gaps
            s.push_back(static_cast<char>(199));
            s.push_back(static_cast<char>(128));
            row += 200;
            continue;
        }
        s.push_back(0); // each line its own: bars and literal "text"
        std::uint32_t x = 0;
        while (x < width) {
            if (random() % 2) {
                const std::uint32_t n = std::min<std::uint32_t>(1 + random() % 128, width - x);
                s.push_back(static_cast<char>(n - 1));
                pixel(random() % 2 ? 0 : 255);
                x += n;
            } else {
                const std::uint32_t n = std::min<std::uint32_t>(2 + random() % 127, width - x);
                if (n < 2) {
                    s.push_back(0);
                    pixel(0);
                    x += 1;
                    continue;
                }
                s.push_back(static_cast<char>(257 - n));
                for (std::uint32_t i = 0; i < n; ++i) pixel(static_cast<std::uint8_t>(random()));
                x += n;
            }
        }
        ++row;
    }
    return s;
}

void decode(benchmark::State& state, int bytesPerPixel) {
    const std::string urf = letterPage(bytesPerPixel);
    const double pageBytes = double(width) * height * bytesPerPixel;
    for (auto _ : state) {
        auto pdf = server::URFDocument::decodeAppleRaster(urf);
        if (!pdf) state.SkipWithError("the page did not decode");
        benchmark::DoNotOptimize(pdf);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pageBytes));
    benchsupport::resetPeak();
    const std::int64_t before = benchsupport::statusKiB("VmRSS:");
    auto pdf = server::URFDocument::decodeAppleRaster(urf);
    state.counters["peakRiseMiB"] = double(benchsupport::statusKiB("VmHWM:") - before) / 1024.0;
    state.counters["pageMiB"] = pageBytes / (1024.0 * 1024.0);
    state.counters["pdfMiB"] = pdf ? double(pdf->size()) / (1024.0 * 1024.0) : 0;
    state.counters["urfMiB"] = double(urf.size()) / (1024.0 * 1024.0);
}

void BM_Letter600dpiSRGB(benchmark::State& state) { decode(state, 3); }
void BM_Letter600dpiGrey(benchmark::State& state) { decode(state, 1); }

} // namespace

BENCHMARK(BM_Letter600dpiSRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Letter600dpiGrey)->Unit(benchmark::kMillisecond);
