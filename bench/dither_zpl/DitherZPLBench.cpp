// One 4 × 6 inch label page, rendered grey, through dithering and the ZPL
// generator: the per-page cost of the one-colour road at 203 and 300 dpi,
// with the barcode detector run on the page or skipped. An A4 page of the
// office document (mostly paper, antialiased text), rendered as the road
// renders it, is dithered too.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "BrevantoPrinting/core/PackedBitmapProcessor.h"
#include "BrevantoPrinting/generators/ZPLGenerator.h"
#include "bench/support/OfficeDocument.h"
#include "platform/graphics/Image.h"
#include "platform/pdf/Render.h"
#include "platform/vision/BarcodeDetector.h"

using namespace brevanto;
using namespace brevanto::printing;

namespace {

void fillRect(graphics::Image& img, int x0, int y0, int w, int h, std::uint8_t v) {
    for (int y = std::max(0, y0); y < std::min(img.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x0 + w); ++x) img.row(y)[x] = v;
}

// EAN-13 modules (95 of them) for twelve digits plus their check digit.
std::string ean13Modules(const std::string& twelve) {
    static const std::array<const char*, 10> L = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                                  "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const std::array<const char*, 10> parity = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                       "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    const std::string digits = twelve + char('0' + (10 - sum % 10) % 10);
    auto r = [&](int d) { std::string s = L[d]; for (auto& c : s) c = c == '0' ? '1' : '0'; return s; };
    auto g = [&](int d) { std::string s = r(d); return std::string(s.rbegin(), s.rend()); };
    std::string m = "101";
    for (int i = 1; i <= 6; ++i) m += parity[digits[0] - '0'][i - 1] == 'L' ? L[digits[i] - '0'] : g(digits[i] - '0');
    m += "01010";
    for (int i = 7; i <= 12; ++i) m += r(digits[i] - '0');
    return m + "101";
}

// A shipping-label-like page: a photo-like gradient block, text-like bars,
// a frame, and one EAN-13 barcode.
graphics::Image labelPage(int width, int height) {
    graphics::Image img = graphics::Image::make(width, height, graphics::PixelFormat::Grey8, 255);
    const double s = width / 812.0;
    auto px = [&](double v) { return static_cast<int>(std::lround(v * s)); };
    fillRect(img, px(20), px(20), width - 2 * px(20), px(4), 0);
    for (int y = px(60); y < px(460); ++y)
        for (int x = px(40); x < width - px(40); ++x)
            img.row(y)[x] = static_cast<std::uint8_t>(
                127.5 + 127.5 * std::sin(x * 0.013 / s) * std::cos(y * 0.021 / s));
    for (int line = 0; line < 12; ++line)
        for (int word = 0; word < 8; ++word)
            fillRect(img, px(40 + word * 92), px(500 + line * 34), px(70 - (line * 7 + word * 13) % 30), px(18), 0);
    const std::string modules = ean13Modules("400638133393");
    // Modules of 3 dots (0.375 mm at 203 dpi, 0.25 mm at 300 dpi), the width
    // label designers commonly pick.
    const int module = 3;
    const int x0 = (width - module * static_cast<int>(modules.size())) / 2, y0 = px(940);
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (modules[i] == '1') fillRect(img, x0 + static_cast<int>(i) * module, y0, module, px(220), 0);
    return img;
}

const graphics::Image& page(int dpi) {
    static std::map<int, graphics::Image> pages;
    auto it = pages.find(dpi);
    if (it == pages.end()) it = pages.emplace(dpi, dpi == 300 ? labelPage(1200, 1800) : labelPage(812, 1218)).first;
    return it->second;
}

// The first page of the A4 office document at 203 dpi (1678 × 2374 dots),
// grey or in colour as the renderer draws it.
graphics::Image renderA4(graphics::PixelFormat format) {
    const std::string bytes = benchsupport::a4Document(1);
    auto doc = pdf::Document::open(bytes);
    pdf::RenderOptions o;
    o.dpiX = o.dpiY = 203;
    o.format = format;
    return pdf::renderPage(*doc, 0, o).value();
}

const graphics::Image& a4Page() {
    static const graphics::Image page = renderA4(graphics::PixelFormat::Grey8);
    return page;
}

ProcessingOptions options(const char* method) {
    ProcessingOptions o;
    o.ditherType = method;
    o.threshold = 128;
    o.barcodeAutoThreshold = true;
    return o;
}

PrinterOptions zplOptions() {
    PrinterOptions o;
    o.density = 15;
    o.speed = 4;
    return o;
}

const char* method(std::int64_t i) {
    static constexpr const char* methods[] = {"Threshold", "FloydSteinberg", "Atkinson", "JarvisJudiceNinke", "Bayer"};
    return methods[i];
}

// Args: dpi, method index, detect barcodes (1) or not (0).
void BM_Dither(benchmark::State& state) {
    const auto& img = page(static_cast<int>(state.range(0)));
    const auto opts = options(method(state.range(1)));
    const bool detect = state.range(2) != 0;
    PackedBitmapProcessor proc;
    for (auto _ : state) {
        auto r = detect ? proc.process(img, opts) : proc.process(img, opts, {});
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(std::string(method(state.range(1))) + (detect ? " +detect" : ""));
    state.counters["barcodes"] = detect ? static_cast<double>(vision::detectBarcodes(img).size()) : 0;
}

// The A4 text page, barcodes not detected. Args: method index.
void BM_DitherA4(benchmark::State& state) {
    const auto& img = a4Page();
    const auto opts = options(method(state.range(0)));
    PackedBitmapProcessor proc;
    for (auto _ : state) {
        auto r = proc.process(img, opts, {});
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(method(state.range(0)));
    state.counters["ns/dot"] = benchmark::Counter(static_cast<double>(img.width) * img.height,
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// The colour A4 page to grey, into a buffer kept from the last page.
void BM_GreyA4(benchmark::State& state) {
    const graphics::Image colour = renderA4(graphics::PixelFormat::BGRA8Premultiplied);
    graphics::Image grey;
    for (auto _ : state) {
        graphics::toGreyInto(colour.pixels.data(), colour.bytesPerRow, colour.width, colour.height, grey);
        benchmark::DoNotOptimize(grey.pixels.data());
    }
    state.counters["ns/dot"] = benchmark::Counter(static_cast<double>(colour.width) * colour.height,
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_Detect(benchmark::State& state) {
    const auto& img = page(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vision::detectBarcodes(img));
}

// Args: dpi.
void BM_ZPL(benchmark::State& state) {
    const auto& img = page(static_cast<int>(state.range(0)));
    const PrintImage one = PackedBitmapProcessor{}.process(img, options("FloydSteinberg"), {}).value();
    const auto opts = zplOptions();
    ZPLGenerator gen;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto r = gen.generate({one}, opts);
        bytes = r->size();
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * one.bitmap.size()));
    state.counters["jobBytes"] = static_cast<double>(bytes);
}

// The whole road for one page. Args: dpi, detect barcodes.
void BM_DitherAndZPL(benchmark::State& state) {
    const auto& img = page(static_cast<int>(state.range(0)));
    const auto opts = options("FloydSteinberg");
    const bool detect = state.range(1) != 0;
    const auto zpl = zplOptions();
    PackedBitmapProcessor proc;
    ZPLGenerator gen;
    for (auto _ : state) {
        auto p = detect ? proc.process(img, opts) : proc.process(img, opts, {});
        auto job = gen.generate({*p}, zpl);
        benchmark::DoNotOptimize(job);
    }
    state.SetLabel(detect ? "FloydSteinberg +detect" : "FloydSteinberg");
}

} // namespace

BENCHMARK(BM_Dither)->ArgsProduct({{203, 300}, {0, 1, 2, 3, 4}, {0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dither)->ArgsProduct({{203, 300}, {0, 1}, {1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DitherA4)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreyA4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detect)->Arg(203)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZPL)->Arg(203)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DitherAndZPL)->ArgsProduct({{203, 300}, {0, 1}})->Unit(benchmark::kMillisecond);
