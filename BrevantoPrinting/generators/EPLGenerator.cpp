#include "BrevantoPrinting/generators/EPLGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/core/CommandBytes.h"

namespace brevanto::printing {

GeneratorResult EPLGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult EPLGenerator::generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const {
    if (auto bad = checkRuns(runs)) return std::unexpected(std::move(*bad));
    // ZB turns the page half a turn on the printer; the page is sent as it is.
    const char rotation = options.orientation == "Flipped" ? 'B' : 'T';
    const std::int64_t darkness = std::clamp<std::int64_t>(options.density, 0, 15);

    CommandBytes out;
    out.reserveFor(runs, 96);
    for (const auto& run : runs) {
        const PrintImage& page = run.image;
        // The leading line feed ends anything a previous job left unfinished.
        out.lf().text("N").crlf();
        out.text("Z").byte(static_cast<std::uint8_t>(rotation)).crlf();
        out.text("D").number(darkness).crlf();
        if (options.speed > 0) out.text("S").number(options.speed).crlf();
        out.text("GW").number(options.offsetX).text(",").number(options.offsetY).text(",");
        out.number(page.bytesPerRow()).text(",").number(page.height).text(",");
        if (options.invert) out.raw(page.bitmap);
        else out.complemented(page.bitmap);
        out.crlf();
        out.text("P").number(run.count).crlf();
    }
    return out.take();
}

} // namespace brevanto::printing
