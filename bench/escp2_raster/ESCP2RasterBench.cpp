// One 4 × 6 inch colour label through the ESC/P Colour road at 360 dpi
// (1440 × 2160 dots) and at 720 × 360 dpi (2880 × 2160): the whole generator
// from the PNG page, the same with a CMYK profile separating the page, and
// the ESC/P2 raster encoder alone on the prepared page. Then the peak memory
// of one 100,000-row label (4 in wide at 360 dpi, about 7 m long), through
// the colour road and the one-bit road, each measured once as the rise of the
// process's peak resident size while it is generated.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

#include "BrevantoPrinting/colour/ESCP2RasterEncoder.h"
#include "BrevantoPrinting/colour/EpsonRasterGenerator.h"
#include "bench/support/LabelDrawing.h"
#include "bench/support/PeakMemory.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Png.h"

using namespace brevanto;
using namespace brevanto::printing;

namespace {

using benchsupport::fillRect;

// A product label: white paper, a coloured header band, a photo-like block
// of smooth colour, rows of dark "text" and a few flat colour swatches; the
// layout repeats every 6 inches down a longer label.
graphics::Image label(int w, int h) {
    graphics::Image p = graphics::Image::make(w, h, graphics::PixelFormat::BGRA8Premultiplied, 255);
    const int sheet = 2160; // rows of 6 inches at 360 dpi
    const double sx = w / 1440.0;
    for (int top = 0; top < h; top += sheet) {
        fillRect(p, 0, top, w, 250, 160, 60, 10);
        for (int y = top + 300; y < std::min(h, top + 1150); ++y)
            for (int x = static_cast<int>(70 * sx); x < w - static_cast<int>(70 * sx); ++x) {
                std::uint8_t* px = p.row(y) + x * 4;
                px[0] = static_cast<std::uint8_t>(128 + 127 * std::sin(x / sx * 0.007) * std::cos(y * 0.005));
                px[1] = static_cast<std::uint8_t>(128 + 100 * std::sin((x / sx + y) * 0.003));
                px[2] = static_cast<std::uint8_t>(128 + 127 * std::cos(y * 0.008 - x / sx * 0.002));
            }
        for (int line = 0; line < 14; ++line)
            for (int word = 0; word < 9; ++word)
                fillRect(p, static_cast<int>((70 + word * 150) * sx), top + 1200 + line * 50,
                         static_cast<int>((120 - (line * 7 + word * 13) % 50) * sx), 22, 30, 30, 30);
        const std::uint8_t swatches[][3] = {{0, 0, 255}, {0, 200, 255}, {0, 160, 0}, {200, 0, 120}};
        for (int i = 0; i < 4; ++i)
            fillRect(p, static_cast<int>((70 + i * 330) * sx), top + 1950, static_cast<int>(290 * sx), 150,
                     swatches[i][0], swatches[i][1], swatches[i][2]);
    }
    return p;
}

const ColourImage& page(int dpi) {
    static const ColourImage p360 = *ColourImage::fromImage(label(1440, 2160));
    static const ColourImage p720 = *ColourImage::fromImage(label(2880, 2160));
    return dpi == 720 ? p720 : p360;
}

PrinterOptions options(int dpi) {
    PrinterOptions o;
    o.language = "ESC/P Colour";
    o.make = "Epson";
    o.model = "TM-C3500";
    o.resolution = {dpi, 360};
    o.operationMode = "Cutter";
    return o;
}

void BM_Generate4x6(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    const EpsonRasterGenerator g;
    std::size_t bytes = 0;
    benchmark::DoNotOptimize(page(dpi)); // drawn and encoded before the clock runs
    for (auto _ : state) {
        auto job = g.generateColour({page(dpi)}, options(dpi));
        if (!job) state.SkipWithError(job.error().message.c_str());
        bytes = job ? job->size() : 0;
        benchmark::DoNotOptimize(job);
    }
    state.counters["jobBytes"] = static_cast<double>(bytes);
}

void BM_Generate4x6Separated(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    const auto cmyk = ColourProfile::fromFile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    if (!cmyk) {
        state.SkipWithError("no CMYK profile");
        return;
    }
    const EpsonRasterGenerator g(cmyk, ColourProfile::Intent::perceptual, {});
    benchmark::DoNotOptimize(page(dpi));
    for (auto _ : state) {
        auto job = g.generateColour({page(dpi)}, options(dpi));
        if (!job) state.SkipWithError(job.error().message.c_str());
        benchmark::DoNotOptimize(job);
    }
}

void BM_Encoder4x6(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    const EpsonRasterGenerator g;
    const auto prepared = g.preparePage(*graphics::decodePNG(page(dpi).png));
    EncoderSettings s;
    s.width = static_cast<std::int32_t>(prepared->width);
    s.height = static_cast<std::int32_t>(prepared->height);
    s.horizontalResolution = dpi;
    const std::vector<std::span<const std::uint8_t>> pages = {prepared->bgra};
    const std::vector<std::int32_t> copies = {1};
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        if (escp2EncodeJob(s, pages, copies, out) != 0) state.SkipWithError("encoder failed");
        benchmark::DoNotOptimize(out);
    }
}

using benchsupport::resetPeak;
using benchsupport::statusKiB;

template <class Generate>
void measurePeak(benchmark::State& state, Generate generate) {
    for (auto _ : state) {
        resetPeak();
        const std::int64_t before = statusKiB("VmRSS:");
        const std::size_t bytes = generate();
        const std::int64_t peak = statusKiB("VmHWM:");
        state.counters["peakRiseMiB"] = static_cast<double>(peak - before) / 1024.0;
        state.counters["jobMiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    }
}

constexpr int longRows = 100'000;

void BM_PeakMemory100000RowsColour(benchmark::State& state) {
    std::optional<ColourImage> png;
    {
        const graphics::Image img = label(1440, longRows);
        png = ColourImage::fromImage(img);
    }
    state.counters["pngMiB"] = static_cast<double>(png->png.size()) / (1024.0 * 1024.0);
    const EpsonRasterGenerator g;
    measurePeak(state, [&] {
        auto job = g.generateColour({*png}, options(360));
        if (!job) state.SkipWithError(job.error().message.c_str());
        return job ? job->size() : 0;
    });
}

void BM_PeakMemory100000RowsOneBit(benchmark::State& state) {
    PrintImage p = PrintImage::blank(1440, longRows);
    for (std::size_t i = 0; i < p.bitmap.size(); i += 7) p.bitmap[i] = 0xF0;
    const EpsonRasterGenerator g;
    measurePeak(state, [&] {
        auto job = g.generate({p}, options(360));
        if (!job) state.SkipWithError(job.error().message.c_str());
        return job ? job->size() : 0;
    });
}

} // namespace

BENCHMARK(BM_Generate4x6)->Arg(360)->Arg(720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate4x6Separated)->Arg(360)->Arg(720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encoder4x6)->Arg(360)->Arg(720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory100000RowsColour)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory100000RowsOneBit)->Iterations(1)->Unit(benchmark::kMillisecond);
