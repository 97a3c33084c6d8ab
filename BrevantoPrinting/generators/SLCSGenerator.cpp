/*
 * Builds one job per run, each starting with its own reset, so the size, density and speed are
 * written again every time. Single pages are grouped into runs first, and the runs are checked
 * before the options reshape them.
 */
#include "BrevantoPrinting/generators/SLCSGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/core/CommandBytes.h"

namespace brevanto::printing {

GeneratorResult SLCSGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult SLCSGenerator::generateRuns(const std::vector<PrintRun>& given, const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));

    const auto runs = PrintRun::prepared(given, options);
    CommandBytes out;
    out.reserveFor(runs, 96);
    for (const auto& run : runs) {
        const PrintImage& page = run.image;
        out.byte(0x1B).text("@").crlf();
        out.text("SW").number(page.width).crlf();
        out.text("SL").number(page.height).crlf();
        out.text("SD").number(std::clamp<std::int64_t>(options.density, 0, 20)).crlf();
        if (options.speed > 0) out.text("SP").number(options.speed).crlf();
        // The fields are x, y, bytes per row and rows. The width counts bytes here but dots in SW
        // above; the binary rows follow the last comma directly.
        out.text("GW").number(options.offsetX).text(",").number(options.offsetY).text(",");
        out.number(page.bytesPerRow()).text(",").number(page.height).text(",");
        out.raw(page.bitmap).crlf();
        out.text("P").number(run.count).crlf();
    }
    return out.take();
}

} // namespace brevanto::printing
