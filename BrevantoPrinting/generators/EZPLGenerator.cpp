/*
 * Writes one EZPL label per run of equal pages, leaving the copies to the printer through the
 * quantity command. The runs are checked, prepared with the options, and then measured in
 * millimetres for the label size. A size that can't be converted ends the whole job with an error,
 * and the labels already built are dropped.
 */
#include "BrevantoPrinting/generators/EZPLGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/core/CheckedArithmetic.h"
#include "BrevantoPrinting/core/CommandBytes.h"

namespace brevanto::printing {

GeneratorResult EZPLGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult EZPLGenerator::generateRuns(const std::vector<PrintRun>& given, const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));
    const DotsPerInch dpi = options.dotsPerInch();
    const std::int64_t darkness = std::clamp<std::int64_t>(options.density, 0, 19);

    // Prepared before measuring, so that a quarter turn's swapped width and height reach both the
    // label size and the graphic.
    const auto runs = PrintRun::prepared(given, options);
    CommandBytes out;
    out.reserveFor(runs, 96);
    std::int64_t firstPage = 0;
    for (const auto& run : runs) {
        const PrintImage& page = run.image;
        const auto widthMM = checked::dotsToUnits(page.width, dpi.x, 25.4);
        const auto lengthMM = checked::dotsToUnits(page.height, dpi.y, 25.4);
        if (!widthMM || !lengthMM) return std::unexpected(GeneratorError::pageTooLarge(firstPage, page.width, page.height, "EZPL"));
        out.text("^Q").number(*lengthMM).text(",3").lf();
        out.text("^W").number(*widthMM).lf();
        out.text("^H").number(darkness).lf();
        // With a speed of 0 or less the line is left out and the printer's own speed stays in
        // force.
        if (options.speed > 0) out.text("^S").number(options.speed).lf();
        out.text("^AT").lf().text("^C1").lf().text("^P").number(run.count).lf();
        out.text("^L").lf();
        out.text("W").number(options.offsetX).text(",").number(options.offsetY).text(",0,");
        // Bytes per row times rows tells the printer how much binary data follows, so line feed
        // bytes inside the bitmap aren't taken for line ends.
        out.number(page.bytesPerRow()).text(",").number(page.height).lf();
        out.raw(page.bitmap);
        out.lf().text("E").lf();
        // Advanced after the size check, so the error above names the first page of the failing
        // run.
        firstPage += run.count;
    }
    return out.take();
}

} // namespace brevanto::printing
