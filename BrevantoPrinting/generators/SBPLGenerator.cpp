/*
 * Writes one self-contained job per run into a shared buffer. Pages given singly are first grouped
 * into runs, so both entry points share one path, and malformed runs are turned away before the
 * options are applied to their images.
 */
#include "BrevantoPrinting/generators/SBPLGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/core/CommandBytes.h"

namespace brevanto::printing {

namespace {

constexpr std::uint8_t ESC = 0x1B;

} // namespace

GeneratorResult SBPLGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult SBPLGenerator::generateRuns(const std::vector<PrintRun>& given, const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));

    const auto runs = PrintRun::prepared(given, options);
    CommandBytes out;
    out.reserveFor(runs, 64);
    for (const auto& run : runs) {
        const PrintImage& page = run.image;
        out.byte(ESC).text("A");
        out.byte(ESC).text("#E").number(std::clamp<std::int64_t>(options.density, 0, 5));
        // A speed of 0 or below writes no speed command at all.
        if (options.speed > 0) out.byte(ESC).text("CS").number(options.speed);
        out.byte(ESC).text("V").number(options.offsetY);
        out.byte(ESC).text("H").number(options.offsetX);
        // Twenty bytes a row and 50 rows give "GH020050" and then 1000 data bytes.
        out.byte(ESC).text("GH").padded(page.bytesPerRow(), 3).padded(page.height, 3).raw(page.bitmap);
        out.byte(ESC).text("Q").number(run.count);
        out.byte(ESC).text("Z");
    }
    return out.take();
}

} // namespace brevanto::printing
