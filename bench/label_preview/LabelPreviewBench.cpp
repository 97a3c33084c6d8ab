// The label preview's worker: a 4 × 6 inch label PDF at 203, 300 and 600 dpi
// and an A4 page at 300 dpi, from the file to the one-bit page the sheet
// shows (PDF layer, dithering with barcode detection, orientation); and the
// profile library's scan of the system's ICC folders and of a folder of 400
// profiles in nested folders.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BrevantoPrinting/core/PackedBitmapProcessor.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourProfileLibrary.h"
#include "BrevantoPrintUtility/printerpage/preview/LabelPreview.h"
#include "BrevantoPrintUtility/printerpage/testlabel/TestLabel.h"
#include "BrevantoPrintUtility/printerpage/tests/PreviewPDFs.h"
#include "platform/files/Files.h"

using namespace brevanto;
using namespace brevanto::utility;
namespace fs = std::filesystem;

namespace {

// Made once, on the first call, so all benchmarks of a run share one folder and find the files an
// earlier one wrote. If no folder can be made, /tmp itself is used.
const fs::path& scratch() {
    static const fs::path dir = [] {
        char pattern[] = "/tmp/bench-labelpreview-XXXXXX";
        const char* made = mkdtemp(pattern);
        return fs::path(made ? made : "/tmp");
    }();
    return dir;
}

// A shipping label's worth of drawing: boxes, rules, a block of bars and
// some grey.
std::string labelContent(double width, double height) {
    // Lengths are PDF points with the origin at the bottom left. On a 288 × 432 page the frame is
    // 268 × 412, leaving a margin of 10 on each side.
    std::string c = "0 g 2 w 10 10 " + std::to_string(width - 20) + " " + std::to_string(height - 20) + " re S\n";
    // Bars start every 3.3 points and each third one is double width, so gaps alternate between
    // 0.9 and 2.1 points. The last bar starts at 224.7, which fits the 288-point label.
    for (int i = 0; i < 60; ++i)
        c += std::to_string(30 + i * 3.3) + " 40 " + (i % 3 ? "1.2" : "2.4") + " 90 re f\n";
    for (int i = 0; i < 12; ++i) c += "20 " + std::to_string(150 + i * 20) + " " + std::to_string(width - 40) + " 1 re f\n";
    // The grey comes last because `0.6 g` changes the fill for whatever follows; bars and rules
    // before it stay black.
    c += "0.6 g 30 " + std::to_string(height - 120) + " 120 80 re f\n";
    return c;
}

fs::path pdf(const std::string& name, double width, double height) {
    const fs::path file = scratch() / name;
    // The name alone decides whether a file is reused, so the three 4 × 6 benchmarks share one
    // PDF. A page of another size needs another name, or it would get the old file.
    if (!fs::exists(file)) {
        previewtest::PagePDF page;
        page.mediaBox = "[0 0 " + std::to_string(width) + " " + std::to_string(height) + "]";
        page.content = labelContent(width, height);
        previewtest::writePDF(file, page);
    }
    return file;
}

void preview(benchmark::State& state, const fs::path& file, std::int64_t dpi) {
    const printing::PackedBitmapProcessor processor;
    printing::ProcessingOptions dithering;
    printing::PrinterOptions options;
    options.orientation = "Flipped";
    for (auto _ : state) {
        // Reads and draws the file anew in each pass. The dots grow with the square of the
        // resolution: 812 × 1218 at 203 dpi, 2400 × 3600 at 600 dpi, nearly nine times as many.
        auto page = LabelPreview::renderPDFPage(file, {dpi, dpi}, dithering, processor);
        if (!page) {
            state.SkipWithError("the page was not drawn");
            return;
        }
        auto shown = LabelPreview::asPrinted(page->page, options);
        benchmark::DoNotOptimize(makePreviewImage(shown));
    }
}

// 288 × 432 points are 4 × 6 inches at 72 points to the inch. The PDF is written while the
// arguments are evaluated, before the timed loop.
void Label4x6At203(benchmark::State& s) { preview(s, pdf("4x6.pdf", 288, 432), 203); }
void Label4x6At300(benchmark::State& s) { preview(s, pdf("4x6.pdf", 288, 432), 300); }
void Label4x6At600(benchmark::State& s) { preview(s, pdf("4x6.pdf", 288, 432), 600); }
void A4At300(benchmark::State& s) { preview(s, pdf("a4.pdf", 595.28, 841.89), 300); }

void SystemICCFolders(benchmark::State& state) {
    // The folder list is built ahead of the loop, so only the scan is timed. The count is reported
    // because the time depends on how many profiles the machine has.
    const auto folders = ColourProfileLibrary::searchFolders(scratch() / "config", ColourProfileLibrary::systemFolders());
    std::size_t found = 0;
    for (auto _ : state) found = ColourProfileLibrary::profiles(true, folders).size();
    state.counters["profiles"] = double(found);
}

void FourHundredProfiles(benchmark::State& state) {
    const fs::path folder = scratch() / "icc";
    if (!fs::exists(folder)) {
        // An ICC header is 128 bytes, followed by a four-byte tag count, left at zero here. Both
        // replacements put in exactly four characters, so the fields after them keep their
        // offsets.
        std::string header(132, '\0');
        header.replace(16, 4, "RGB ");
        header.replace(36, 4, "acsp");
        for (int i = 0; i < 400; ++i) {
            // As 8 and 5 share no factor, the files fall into 40 folders of ten. For example, 14
            // becomes vendor6/media4/EPSON Label 14.icc, and 13 becomes vendor5/media3/Label
            // 13.icc.
            const fs::path file = folder / ("vendor" + std::to_string(i % 8)) / ("media" + std::to_string(i % 5)) /
                                  ((i % 7 ? "Label " : "EPSON Label ") + std::to_string(i) + ".icc");
            fs::create_directories(file.parent_path());
            // The temporary stream closes at the end of the statement, so each file of 4132 bytes
            // is complete before the scan.
            std::ofstream(file, std::ios::binary) << header << std::string(4000, 'x');
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(ColourProfileLibrary::profiles(false, {folder}));
}

} // namespace

BENCHMARK(Label4x6At203)->Unit(benchmark::kMillisecond);
BENCHMARK(Label4x6At300)->Unit(benchmark::kMillisecond);
BENCHMARK(Label4x6At600)->Unit(benchmark::kMillisecond);
BENCHMARK(A4At300)->Unit(benchmark::kMillisecond);
BENCHMARK(SystemICCFolders)->Unit(benchmark::kMillisecond);
BENCHMARK(FourHundredProfiles)->Unit(benchmark::kMillisecond);
