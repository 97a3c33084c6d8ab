// One 4 × 6 inch colour label page at 600 dpi (2400 × 3600 pixels) through
// the ESC/Label road: PNG encoding of the page, the generator on the encoded
// page, both together, and the same with the page matched to an RGB ICC
// profile first; and the CMYK separation the ESC/P2 raster road uses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>

#include "BrevantoPrinting/colour/ColourProfile.h"
#include "BrevantoPrinting/colour/ESCLabelGenerator.h"
#include "bench/support/LabelDrawing.h"
#include "platform/graphics/Image.h"

using namespace brevanto;
using namespace brevanto::printing;

namespace {

using benchsupport::fillRect;

// A product label: white paper, a coloured header band, a photo-like block
// of smooth colour, rows of dark "text", a few flat colour swatches and a
// frame, with soft edges where the rasteriser would smooth them.
const graphics::Image& page() {
    // The lambda runs once, on the first call, and the finished image stays for the life of the
    // process, so every benchmark here works on the same pixels.
    static const graphics::Image img = [] {
        const int w = 2400, h = 3600;
        // The fill of 255 gives opaque white paper. The gradient below writes only the first three
        // bytes of each pixel and leaves alpha at 255, where premultiplied and plain colour values
        // are the same.
        graphics::Image p = graphics::Image::make(w, h, graphics::PixelFormat::BGRA8Premultiplied, 255);
        fillRect(p, 0, 0, w, 420, 160, 60, 10);
        for (int y = 520; y < 1900; ++y)
            for (int x = 120; x < w - 120; ++x) {
                std::uint8_t* px = p.row(y) + x * 4;
                // The sums stay inside a byte, so the casts never wrap: this channel and the third
                // span 1 to 255, the second 28 to 228.
                px[0] = static_cast<std::uint8_t>(128 + 127 * std::sin(x * 0.004) * std::cos(y * 0.003));
                px[1] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + y) * 0.002));
                px[2] = static_cast<std::uint8_t>(128 + 127 * std::cos(y * 0.005 - x * 0.001));
            }
        for (int line = 0; line < 22; ++line)
            for (int word = 0; word < 9; ++word) {
                // Words start every 250 pixels and are 121 to 200 wide, so at least 49 pixels of
                // paper stay between them. The last line ends at row 3296 (2000 + 21 × 60 + 36),
                // clear of the swatches at 3350.
                const int x = 120 + word * 250, y = 2000 + line * 60;
                fillRect(p, x, y, 200 - (line * 7 + word * 13) % 80, 36, 30, 30, 30);
                fillRect(p, x - 1, y - 1, 1, 38, 140, 140, 140); // an anti-aliased edge
            }
        const std::uint8_t swatches[][3] = {{0, 0, 255}, {0, 200, 255}, {0, 160, 0}, {200, 0, 120}};
        for (int i = 0; i < 4; ++i) fillRect(p, 120 + i * 560, 3350, 480, 180, swatches[i][0], swatches[i][1], swatches[i][2]);
        // Drawn last because it lies at rows 40 to 47, inside the header band, which would paint
        // over it if it came later.
        fillRect(p, 40, 40, w - 80, 8, 0, 0, 0);
        return p;
    }();
    return img;
}

PrinterOptions escLabelOptions() {
    PrinterOptions o;
    o.language = "ESC/Label";
    o.make = "Epson";
    o.model = "CW-C6000Ae";
    // Must agree with the page's pixels: 2400 × 3600 at 600 dpi is 4 × 6 inches.
    o.resolution = {600};
    o.operationMode = "Cutter";
    return o;
}

// Both profiles are read from fixed system paths; where one cannot be loaded, the benchmarks that
// need it are skipped and the others still run.
const std::filesystem::path rgbProfile = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
const std::filesystem::path cmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

void BM_EncodePNG(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto c = ColourImage::fromImage(page());
        bytes = c->png.size();
        benchmark::DoNotOptimize(c);
    }
    state.counters["pngBytes"] = static_cast<double>(bytes);
}

// The page is encoded once before the loop, so the time is the generator's without the PNG
// encoding.
void BM_GenerateEncoded(benchmark::State& state) {
    const ColourImage encoded = *ColourImage::fromImage(page());
    const ESCLabelGenerator gen;
    const PrinterOptions o = escLabelOptions();
    for (auto _ : state) benchmark::DoNotOptimize(gen.generateColour({encoded}, o));
}

// Encoding happens inside the loop here, so the time covers both steps that the two benchmarks
// above measure apart.
void BM_PageToESCLabel(benchmark::State& state) {
    const ESCLabelGenerator gen;
    const PrinterOptions o = escLabelOptions();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto job = gen.generateColour({*ColourImage::fromImage(page())}, o);
        bytes = job->size();
        benchmark::DoNotOptimize(job);
    }
    state.counters["jobBytes"] = static_cast<double>(bytes);
}

// Loading the profile stays outside the loop; only the conversion of the pixels is timed, with no
// encoding after it.
void BM_ConvertRGBProfile(benchmark::State& state) {
    auto profile = ColourProfile::fromFile(rgbProfile);
    if (!profile) return state.SkipWithError("no RGB profile installed");
    for (auto _ : state) benchmark::DoNotOptimize(profile->convert(page(), ColourProfile::Intent::perceptual));
}

void BM_ProfiledPageToESCLabel(benchmark::State& state) {
    auto profile = ColourProfile::fromFile(rgbProfile);
    if (!profile) return state.SkipWithError("no RGB profile installed");
    const ESCLabelGenerator gen(false, ColourQuality{}, std::nullopt);
    const PrinterOptions o = escLabelOptions();
    for (auto _ : state) {
        // The converted pixels, not the shared page, go to the encoder, so each pass pays for
        // conversion, encoding and generation.
        auto converted = profile->convert(page(), ColourProfile::Intent::perceptual);
        auto job = gen.generateColour({*ColourImage::fromImage(*converted)}, o);
        benchmark::DoNotOptimize(job);
    }
}

// Times the separation alone: its result goes to no generator.
void BM_SeparateCMYKProfile(benchmark::State& state) {
    auto profile = ColourProfile::fromFile(cmykProfile);
    if (!profile) return state.SkipWithError("no CMYK profile installed");
    for (auto _ : state) benchmark::DoNotOptimize(profile->separate(page(), ColourProfile::Intent::perceptual));
}

} // namespace

BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateEncoded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageToESCLabel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRGBProfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfiledPageToESCLabel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparateCMYKProfile)->Unit(benchmark::kMillisecond);
