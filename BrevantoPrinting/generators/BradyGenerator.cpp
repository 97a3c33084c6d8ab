/*
 * Builds a Brady job as one byte sequence: a header, every label, then a closing command. Both
 * entry points end in generateRuns, which checks the input, lets PrintRun apply the page options,
 * and encodes each page into a buffer that is copied out once per copy. encodeRows works row by
 * row on packed bitmaps, where a set bit is black.
 */
#include "BrevantoPrinting/generators/BradyGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/core/CommandBytes.h"
#include "BrevantoPrinting/core/OptionText.h"
#include "BrevantoPrinting/core/RowRuns.h"

namespace brevanto::printing {

namespace {

constexpr std::uint8_t ESC = 0x1B;

// Needs n of at least 1, since the last byte stores n − 1. A black run of 300 goes out as 0xFF,
// 0xFF, 0xAB, that is 128 + 128 + 44 dots.
void runBytes(std::vector<std::uint8_t>& out, bool black, std::int64_t n) {
    const std::uint8_t base = black ? 0x80 : 0x00;
    for (; n > 128; n -= 128) out.push_back(base + 0x7F);
    out.push_back(static_cast<std::uint8_t>(base + n - 1));
}

} // namespace

void BradyGenerator::encodeRows(std::vector<std::uint8_t>& out, std::int64_t width, std::int64_t height,
                                std::span<const std::uint8_t> bitmap) {
    if (width < 1 || height < 1) return;
    const std::size_t stride = static_cast<std::size_t>((width + 7) / 8);
    std::vector<std::uint8_t> runs;
    for (std::int64_t y = 0; y < height; ++y) {
        runs.clear();
        bool anyBlack = false;
        forEachRun(bitmap.data() + static_cast<std::size_t>(y) * stride, width, [&](bool black, std::int64_t n) {
            runBytes(runs, black, n);
            anyBlack = anyBlack || black;
        });
        if (!anyBlack) {
            out.insert(out.end(), {ESC, 'Z', 0x01, 0x00});
            continue;
        }
        // The chunk length is a single byte: 600 run bytes are sent as 255, 255 and 90.
        for (std::size_t at = 0; at < runs.size(); at += 255) {
            const std::size_t chunk = std::min<std::size_t>(255, runs.size() - at);
            out.insert(out.end(), {ESC, 'h', static_cast<std::uint8_t>(chunk), 0x00});
            out.insert(out.end(), runs.begin() + static_cast<std::ptrdiff_t>(at),
                       runs.begin() + static_cast<std::ptrdiff_t>(at + chunk));
        }
    }
}

GeneratorResult BradyGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult BradyGenerator::generateRuns(const std::vector<PrintRun>& given, const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));
    const bool model3300 = options.model.find("3300") != std::string::npos;
    const bool continuous = equalsLowercased(options.edgeSensing, "continuous");
    const std::uint8_t cut = options.operationMode == "Cutter" ? 1 : 2;

    const auto runs = PrintRun::prepared(given, options);
    CommandBytes out;
    // An i3300 takes this header on die-cut media too.
    if (continuous || model3300) {
        out.byte(ESC).text("X").byte(0);
        if (model3300) out.byte(ESC).text("C").byte(0);
    } else {
        out.byte(ESC).byte(ESC).byte(0).byte(ESC).text("X").byte(0);
    }
    std::vector<std::uint8_t> label;
    for (const auto& run : runs) {
        label.clear();
        label.insert(label.end(), {ESC, 'M', cut, 0x00});
        encodeRows(label, run.image.width, run.image.height, run.image.bitmap);
        label.insert(label.end(), {ESC, 'E'});
        // A count of 0 adds nothing to the job.
        for (std::int64_t copy = 0; copy < run.count; ++copy) out.raw(label);
    }
    out.byte(ESC).text("D");
    return out.take();
}

} // namespace brevanto::printing
