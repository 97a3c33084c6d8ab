// Barcode detection per page: resident readers fed page after page against
// a reader process started for each page (the way before). The page is a
// 4 × 6 inch shipping label at 203 and 300 dpi with a Code 128 and a QR code,
// or (dpi 0) a blank 16 × 16 page, where the reading costs next to nothing
// and what is left is the cost of reaching a reader.
// "cpu_ms/page" counts the server and every reader it started (the readers
// are reaped before it is read, so their time is in it).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/graphics/BarcodeSymbols.h"
#include "platform/graphics/Image.h"
#include "platform/vision/BarcodeDetector.h"

using namespace brevanto;

namespace {

void fill(graphics::Image& img, int x0, int y0, int w, int h, std::uint8_t v) {
    for (int y = std::max(0, y0); y < std::min(img.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x0 + w); ++x) img.row(y)[x] = v;
}

// `symbol` (one pixel per module) drawn `module` dots per module, a linear
// one `barHeight` dots high.
void paste(graphics::Image& page, const graphics::Image& symbol, int x0, int y0, int module, int barHeight) {
    const int rows = symbol.height == 1 ? barHeight : symbol.height * module;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < symbol.width * module; ++x) {
            const std::uint8_t v = symbol.row(symbol.height == 1 ? 0 : y / module)[x / module];
            if (y0 + y < page.height && x0 + x < page.width) page.row(y0 + y)[x0 + x] = v;
        }
}

graphics::Image labelPage(int width, int height) {
    graphics::Image img = graphics::Image::make(width, height, graphics::PixelFormat::Grey8, 255);
    const double s = width / 812.0;
    auto px = [&](double v) { return static_cast<int>(v * s); };
    fill(img, px(20), px(20), width - 2 * px(20), px(4), 0);
    // Address lines.
    for (int line = 0; line < 10; ++line)
        for (int word = 0; word < 7; ++word)
            fill(img, px(40 + word * 100), px(60 + line * 34), px(80 - (line * 7 + word * 13) % 30), px(18), 0);
    const std::string tracking = "1Z999AA10123456784";
    const std::string url = "https://example.com/track/1Z999AA10123456784";
    const auto code128 = graphics::encodeBarcode(
        graphics::BarcodeKind::code128, {reinterpret_cast<const std::uint8_t*>(tracking.data()), tracking.size()});
    const auto qr = graphics::encodeBarcode(graphics::BarcodeKind::qr,
                                            {reinterpret_cast<const std::uint8_t*>(url.data()), url.size()});
    const int module = width >= 1200 ? 4 : 3;
    if (code128) paste(img, *code128, (width - code128->width * module) / 2, px(480), module, px(200));
    if (qr) paste(img, *qr, px(60), px(800), 2 * module, 0);
    return img;
}

const graphics::Image& page(int dpi) {
    static const graphics::Image blank = graphics::Image::make(16, 16, graphics::PixelFormat::Grey8, 255),
                                 at203 = labelPage(812, 1218), at300 = labelPage(1200, 1800);
    return dpi == 0 ? blank : dpi == 300 ? at300 : at203;
}

// CPU seconds of this process and of its reaped children.
double cpuSeconds() {
    timespec self{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &self);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    auto tv = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return static_cast<double>(self.tv_sec) + self.tv_nsec / 1e9 + tv(children.ru_utime) + tv(children.ru_stime);
}

// Args: dpi, resident readers (1) or a process per page (0).
void BM_DetectPage(benchmark::State& state) {
    const auto& img = page(static_cast<int>(state.range(0)));
    const bool resident = state.range(1) != 0;
    double cpuBefore = 0;
    std::uint64_t startsBefore = 0;
    std::size_t found = 0;
    if (state.thread_index() == 0) {
        vision::stopBarcodeReaders();
        vision::setReaderPerPageForTesting(!resident);
        cpuBefore = cpuSeconds();
        startsBefore = vision::readerStatistics().programStarts;
    }
    for (auto _ : state) {
        const auto barcodes = vision::detectBarcodes(img);
        found = barcodes.size();
        benchmark::DoNotOptimize(barcodes);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        vision::stopBarcodeReaders();
        vision::setReaderPerPageForTesting(false);
        const double pages = static_cast<double>(state.iterations()) * state.threads();
        state.counters["barcodes"] = static_cast<double>(found);
        state.counters["starts/page"] =
            static_cast<double>(vision::readerStatistics().programStarts - startsBefore) / pages;
        state.counters["cpu_ms/page"] = 1000 * (cpuSeconds() - cpuBefore) / pages;
        state.SetLabel(resident ? "resident readers" : "process per page");
    }
}

} // namespace

BENCHMARK(BM_DetectPage)->ArgNames({"dpi", "resident"})->ArgsProduct({{0, 203, 300}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectPage)->ArgNames({"dpi", "resident"})->ArgsProduct({{203}, {0, 1}})->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);
