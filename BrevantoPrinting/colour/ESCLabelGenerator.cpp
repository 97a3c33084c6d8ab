/*
 * Turns pages into one ESC/Label byte stream. Colour pages and one-bit pages take separate ways
 * in, but both are reduced to runs of equal neighbours, and job() alone writes the stream: the
 * spot-colour list if there is one, then for each run an upload, its label formats and a delete.
 * Runs only point at their pages, so the vector that holds the pages must stay alive and unmoved
 * until job() returns. The count of labels printed carries on from run to run, which keeps cuts in
 * step with the whole job, not with single pages.
 */
#include "BrevantoPrinting/colour/ESCLabelGenerator.h"

#include <algorithm>
#include <climits>

#include "platform/graphics/Image.h"
#include "platform/graphics/Png.h"
#include "platform/text/Numbers.h"

namespace brevanto::printing {

namespace {

using numbers::toString;

void append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

void line(std::string& out, std::string_view s) {
    out += s;
    out += '\n';
}

void line(std::string& out, std::string_view command, std::int64_t value) {
    out += command;
    out += toString(value);
    out += '\n';
}

// "^XA^IDR:BPLABEL.PNG^FS^XZ": removes the page file, also one a previous
// job left behind.
std::string deletePage() {
    return "^XA^IDR:" + std::string(ESCLabelGenerator::pageFile) + "^FS^XZ\n";
}

struct Cutting {
    bool on = false;
    std::int64_t interval = 0; // labels between cuts; 0 = only after the job's last label
};

// An interval below 2, zero and negative values included, becomes 1, a cut after each label. That
// also keeps 0 free to mean "last label only", since job() divides by any other interval.
Cutting cuttingFor(const PrinterOptions& options) {
    if (options.operationMode != "Cutter") return {};
    if (options.cutterMode == "EveryNLabels") return {true, options.cutterInterval < 2 ? 1 : options.cutterInterval};
    return {true, 0};
}

// In cutter mode a batch that must not be cut gets 'T', the letter unknown modes also fall back
// to, so the choice is made anew for each label format.
char operationLetter(const std::string& mode, bool cut) {
    if (mode == "Cutter") return cut ? 'C' : 'T';
    if (mode == "PeelOff") return 'P';
    if (mode == "Rewind") return 'R';
    if (mode == "Applicator") return 'A';
    return 'T';
}

} // namespace

ESCLabelGenerator::ESCLabelGenerator(bool printerCorrection, ColourQuality quality, std::optional<Bytes> spotColours)
    : printerCorrection_(printerCorrection), quality_(std::move(quality)), spotColours_(std::move(spotColours)) {}

std::string ESCLabelGenerator::labelFormat(std::int64_t width, std::int64_t height, std::int64_t copies, bool cut,
                                           const PrinterOptions& options) const {
    // The leading line feed separates the format from the PNG bytes, which job() writes without a
    // terminator.
    std::string f = "\n^XA\n";
    if (hasSpotColours()) line(f, "^S(CPC,I,R:" + std::string(spotColourFile));
    if (!options.usePrinterSettings) {
        // Only the first listed resolution counts, and a value other than 600 or 300 sends no
        // command.
        if (!options.resolution.empty() && (options.resolution[0] == 600 || options.resolution[0] == 300)) {
            line(f, "^S(CLR,R,", options.resolution[0]);
            line(f, "^S(CLR,P,", options.resolution[0]);
        }
        // Any sensing value but these two, the empty one included, takes the last branch.
        if (options.edgeSensing == "Continuous") {
            line(f, "^S(CLM,F,CL");
            line(f, "^S(CLM,D,N");
        } else if (options.edgeSensing == "BlackMark") {
            line(f, "^S(CLM,F,DL");
            line(f, "^S(CLM,D,M");
        } else {
            line(f, "^S(CLM,F,DL");
            line(f, "^S(CLM,D,W");
        }
        line(f, "^S(CLS,P,", width);
        line(f, "^S(CLS,L,", height);
        line(f, std::string("^S(CMP,M,") + operationLetter(options.operationMode, cut));
        f += quality_.escLabelCommands(!printerCorrection_, options.model);
    } else if (!printerCorrection_) {
        // The printer keeps its stored settings, but colours matched on the
        // host must not be corrected a second time.
        line(f, "^S(CPC,C,D");
    }
    // From here on the commands describe the label's layout, so they are sent even when the
    // printer keeps its own settings.
    line(f, options.orientation == "Flipped" ? "^POI" : "^PON");
    line(f, options.mirror ? "^PMY" : "^PMN");
    // Negative offsets are raised to 0: -5 and 12 give "^FO0,12".
    line(f, "^FO" + toString(std::max<std::int64_t>(options.offsetX, 0)) + "," +
                toString(std::max<std::int64_t>(options.offsetY, 0)) + "^IMR:" + std::string(pageFile) + "^FS");
    f += "^PQ" + toString(copies) + "\n^XZ\n";
    return f;
}

GeneratorResult ESCLabelGenerator::generateColour(const std::vector<ColourImage>& pages,
                                                  const PrinterOptions& options) const {
    std::vector<Run> runs;
    for (const ColourImage& page : pages) {
        // Compares by content with the last run only, so order is kept: pages A A B A give runs of
        // 2, 1 and 1, and A is uploaded twice.
        if (!runs.empty() && *runs.back().page == page) ++runs.back().count;
        else runs.push_back({&page, 1});
    }
    return job(runs, options);
}

Bytes ESCLabelGenerator::job(const std::vector<Run>& runs, const PrinterOptions& options) const {
    Bytes out;
    if (hasSpotColours()) {
        append(out, "~DYR:" + std::string(spotColourFile) + ",B,UCL," +
                        toString(static_cast<std::uint64_t>(spotColours_->size())) + ",0,");
        out.insert(out.end(), spotColours_->begin(), spotColours_->end());
        out.push_back('\n');
    }

    const Cutting cutting = cuttingFor(options);
    // The job's total must be known before the first format is written, because the last label is
    // cut even when its interval is not full.
    std::int64_t total = 0;
    for (const Run& run : runs) total += run.count;
    std::int64_t printed = 0;
    for (const Run& run : runs) {
        const ColourImage& page = *run.page;
        append(out, deletePage());
        append(out, "~DYR:" + std::string(pageFile) + ",B,P," + toString(static_cast<std::uint64_t>(page.png.size())) +
                        ",,");
        out.insert(out.end(), page.png.begin(), page.png.end());
        // Splits the run at cut boundaries, counting labels of earlier runs too. With interval 3
        // and runs of 2 and 5, the batches are 2, then 1, 3 and 1; the first ends without a cut,
        // the others at labels 3, 6 and 7 with one.
        for (std::int64_t copies = run.count; copies > 0;) {
            // A batch never runs past a cut boundary.
            const std::int64_t batch =
                cutting.interval == 0 ? copies : std::min(copies, cutting.interval - printed % cutting.interval);
            printed += batch;
            const bool cut =
                cutting.on && (printed == total || (cutting.interval > 0 && printed % cutting.interval == 0));
            append(out, labelFormat(page.width, page.height, batch, cut, options));
            copies -= batch;
        }
        append(out, deletePage());
    }

    // The list can go only after the last run, since every label format names it.
    if (hasSpotColours()) append(out, "^XA^S(CPC,I^XZ\n^XA^IDR:" + std::string(spotColourFile) + "^FS^XZ\n");
    return out;
}

std::optional<ColourImage> ESCLabelGenerator::monoPage(const PrintImage& page, const PrinterOptions& options) {
    // The image takes int dimensions, so larger ones are refused before the casts below.
    if (page.width < 1 || page.height < 1 || page.width > INT_MAX || page.height > INT_MAX) return std::nullopt;
    std::uint64_t pixels = 0, held = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(page.width), static_cast<std::uint64_t>(page.height),
                               &pixels) ||
        pixels > graphics::maxPNGPixels)
        return std::nullopt;
    const auto bytesPerRow = static_cast<std::size_t>(page.bytesPerRow());
    held = static_cast<std::uint64_t>(bytesPerRow) * static_cast<std::uint64_t>(page.height);
    // The row loop reads without further checks and relies on this length test.
    if (page.bitmap.size() < held) return std::nullopt;

    const std::uint8_t paper = options.invert ? 0 : 255;
    const std::uint8_t ink = options.invert ? 255 : 0;
    graphics::Image grey = graphics::Image::make(static_cast<int>(page.width), static_cast<int>(page.height),
                                                 graphics::PixelFormat::Grey8, paper);
    for (int y = 0; y < grey.height; ++y) {
        const std::uint8_t* bits = page.bitmap.data() + static_cast<std::size_t>(y) * bytesPerRow;
        std::uint8_t* row = grey.row(y);
        // The top bit is the leftmost dot: x = 10 tests mask 0x20 of byte 1. Padding bits past the
        // width are never read.
        for (int x = 0; x < grey.width; ++x)
            if (bits[x / 8] & (0x80u >> (x % 8))) row[x] = ink;
    }
    return ColourImage::fromImage(grey);
}

GeneratorResult ESCLabelGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult ESCLabelGenerator::generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const {
    // Each run encoded once; runs whose PNGs are equal (pages that differ
    // only past their last dot) then merge like equal colour pages.
    std::vector<ColourImage> encoded;
    encoded.reserve(runs.size());
    std::vector<Run> merged;
    std::int64_t first = 0; // position of the run's first page in the job
    for (const PrintRun& run : runs) {
        std::optional<ColourImage> page = monoPage(run.image, options);
        // The error carries a zero-based page position, not a run index: if the second run fails
        // after a run of 3, it names 3.
        if (!page) return std::unexpected(GeneratorError::imageEncodingFailed(first));
        first += run.count;
        encoded.push_back(std::move(*page));
    }
    // Pointers into `encoded` are taken only now that it has stopped growing, so none can dangle.
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (!merged.empty() && *merged.back().page == encoded[i]) merged.back().count += runs[i].count;
        else merged.push_back({&encoded[i], runs[i].count});
    }
    return job(merged, options);
}

} // namespace brevanto::printing
