// Job building per one-colour language for one 4 × 6 inch label page at 203
// and 300 dpi: the time of the generator alone (the page is dithered once,
// beforehand) and the bytes it writes, with the page sent as it is and with
// it turned and mirrored (which the raster languages do on the page itself).
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>

#include "BrevantoPrinting/core/PackedBitmapProcessor.h"
#include "BrevantoPrinting/factory/GeneratorFactory.h"
#include "platform/graphics/Image.h"

using namespace brevanto;
using namespace brevanto::printing;

namespace {

constexpr const char* languages[] = {"ZPL", "EPL", "EZPL", "TSPL", "TPCL", "CPCL", "SBPL", "SLCS", "BROTHER",
                                     "DYMO", "DPL", "CAB", "Direct Protocol", "Fingerprint", "IPL", "Monarch",
                                     "Brady", "ESC/POS", "ESC/POS (ESC *)", "Star Line"};

// A shipping-label-like page: a frame, a shaded block (dithered, so the
// bytes vary), lines of text-like bars and barcode-like bars.
const PrintImage& page(int dpi) {
    static std::map<int, PrintImage> pages;
    if (auto it = pages.find(dpi); it != pages.end()) return it->second;
    const int width = dpi * 4, height = dpi * 6;
    graphics::Image grey = graphics::Image::make(width, height, graphics::PixelFormat::Grey8, 255);
    auto fill = [&](int x0, int y0, int w, int h, std::uint8_t v) {
        for (int y = y0; y < std::min(height, y0 + h); ++y)
            for (int x = x0; x < std::min(width, x0 + w); ++x) grey.row(y)[x] = v;
    };
    const int u = dpi / 20; // about a millimetre and a quarter
    fill(u, u, width - 2 * u, u / 2, 0);
    fill(u, height - 2 * u, width - 2 * u, u / 2, 0);
    for (int y = 3 * u; y < 20 * u; ++y)
        for (int x = 2 * u; x < width - 2 * u; ++x)
            grey.row(y)[x] = static_cast<std::uint8_t>(127.5 + 127.5 * std::sin(x * 0.02) * std::cos(y * 0.03));
    for (int line = 0; line < 14; ++line)
        for (int word = 0; word < 7; ++word)
            fill(2 * u + word * 8 * u, 23 * u + line * 2 * u, (4 + (line * 3 + word * 5) % 4) * u, u, 0);
    for (int bar = 0; bar < 60; ++bar) fill(4 * u + bar * u, 56 * u, 1 + bar % 3 * u / 3, 14 * u, 0);
    ProcessingOptions dithering{"FloydSteinberg", 128, false, 128};
    return pages.emplace(dpi, *PackedBitmapProcessor().process(grey, dithering, {})).first->second;
}

void BM_Job(benchmark::State& state) {
    const char* language = languages[state.range(0)];
    const int dpi = static_cast<int>(state.range(1));
    PrinterOptions options;
    options.language = language;
    options.resolution = {dpi, dpi};
    options.orientation = state.range(2) ? "Flipped" : "Normal";
    options.mirror = state.range(2) != 0;
    const auto generator = makeGenerator(language);
    const std::vector<PrintImage> pages = {page(dpi)};
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto job = generator->generate(pages, options);
        if (!job) {
            state.SkipWithError(job.error().message.c_str());
            return;
        }
        bytes = job->size();
        benchmark::DoNotOptimize(job->data());
    }
    state.SetLabel(std::string(language) + " " + std::to_string(dpi) + " dpi" + (state.range(2) ? " flipped+mirrored" : ""));
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void arguments(benchmark::internal::Benchmark* b) {
    for (std::int64_t turned : {0, 1})
        for (std::int64_t dpi : {203, 300})
            for (std::int64_t l = 0; l < static_cast<std::int64_t>(std::size(languages)); ++l) b->Args({l, dpi, turned});
}

} // namespace

BENCHMARK(BM_Job)->Apply(arguments)->Unit(benchmark::kMicrosecond);
