#include "BrevantoPrinting/generators/CPCLGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/core/CommandBytes.h"

namespace brevanto::printing {

GeneratorResult CPCLGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult CPCLGenerator::generateRuns(const std::vector<PrintRun>& given, const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));
    const DotsPerInch dpi = options.dotsPerInch();

    const auto runs = PrintRun::prepared(given, options);
    CommandBytes out;
    out.reserveFor(runs, 96, 2);
    for (const auto& run : runs) {
        const PrintImage& page = run.image;
        out.text("! 0 ").number(dpi.x).text(" ").number(dpi.y).text(" ").number(page.height).text(" ");
        out.number(run.count).crlf();
        // TONE is relative to the printer's own setting, so 0 sends nothing.
        if (options.density != 0) out.text("TONE ").number(options.density).crlf();
        if (options.speed > 0) out.text("SPEED ").number(std::min<std::int64_t>(options.speed, 5)).crlf();
        out.text("EG ").number(page.bytesPerRow()).text(" ").number(page.height).text(" ");
        out.number(options.offsetX).text(" ").number(options.offsetY).text(" ");
        out.hex(page.bitmap).crlf();
        out.text("PRINT").crlf();
    }
    return out.take();
}

} // namespace brevanto::printing
