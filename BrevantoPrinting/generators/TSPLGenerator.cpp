/*
 * Turns runs of equal pages into one TSPL job held in memory. Pages given singly are first grouped
 * into runs, so both entry points share one path: the runs are checked before anything is written,
 * the commands that depend only on the options are built once, and each run then adds its size,
 * those shared commands, its bitmap and its print command.
 */
#include "BrevantoPrinting/generators/TSPLGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/core/CommandBytes.h"

namespace brevanto::printing {

namespace {

// "<a> mm, <b> mm" with one decimal each.
void millimetres(CommandBytes& out, double a, double b) {
    out.fixed(a, 1).text(" mm, ").fixed(b, 1).text(" mm").crlf();
}

} // namespace

GeneratorResult TSPLGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult TSPLGenerator::generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const {
    if (auto bad = checkRuns(runs)) return std::unexpected(std::move(*bad));
    const DotsPerInch dpi = options.dotsPerInch();

    // Everything but the size and the bitmap is the same for every label.
    CommandBytes setup;
    if (options.edgeSensing == "Continuous") {
        setup.text("GAP 0 mm, 0 mm").crlf();
    } else {
        setup.text(options.edgeSensing == "BlackMark" ? "BLINE " : "GAP ");
        // Gap and offset are held in hundredths of a millimetre: a gap of 300 with offset 0 gives
        // "GAP 3.0 mm, 0.0 mm".
        millimetres(setup, static_cast<double>(options.gap) / 100.0, static_cast<double>(options.gapOffset) / 100.0);
    }
    if (options.speed > 0) setup.text("SPEED ").number(options.speed).crlf();
    setup.text("DENSITY ").number(std::clamp<std::int64_t>(options.density, 0, 15)).crlf();
    setup.text("DIRECTION ").text(options.orientation == "Flipped" ? "1" : "0").text(",");
    setup.text(options.mirror ? "1" : "0").crlf();
    if (options.operationMode == "PeelOff") {
        setup.text("SET PEEL ON").crlf();
    } else if (options.operationMode == "Cutter") {
        // An interval of 0 or less is raised to 1, a cut after every label.
        if (options.cutterMode == "EveryNLabels")
            setup.text("SET CUTTER ").number(std::max<std::int64_t>(options.cutterInterval, 1)).crlf();
        else
            setup.text("SET CUTTER BATCH").crlf();
    } else if (options.operationMode == "Tear") {
        setup.text("SET TEAR ON").crlf();
    }
    setup.text("OFFSET ").number(options.feedDistance).crlf();
    setup.text("CLS").crlf();

    CommandBytes out;
    out.reserveFor(runs, setup.size() + 128);
    for (const auto& run : runs) {
        const PrintImage& page = run.image;
        // Dots / dpi * 25.4 gives millimetres: 812 dots at 203 dpi are 101.6 mm.
        out.text("SIZE ");
        millimetres(out, static_cast<double>(page.width) / static_cast<double>(dpi.x) * 25.4,
                    static_cast<double>(page.height) / static_cast<double>(dpi.y) * 25.4);
        // The shared block ends in CLS, so it has to come before BITMAP: CLS empties the image
        // buffer, which would otherwise still hold the previous run's dots.
        out.raw(setup.bytes());
        out.text("BITMAP ").number(options.offsetX).text(",").number(options.offsetY).text(",");
        out.number(page.bytesPerRow()).text(",").number(page.height).text(",0,");
        if (options.invert) out.raw(page.bitmap);
        else out.complemented(page.bitmap);
        out.crlf();
        if (options.feedDistance > 0) out.text("FEED ").number(options.feedDistance).crlf();
        out.text("PRINT 1,").number(run.count).crlf();
    }
    return out.take();
}

} // namespace brevanto::printing
