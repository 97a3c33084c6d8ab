#include "BrevantoPrinting/generators/DirectProtocolGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/core/CheckedArithmetic.h"
#include "BrevantoPrinting/generators/PCXImage.h"

namespace brevanto::printing {

namespace {

constexpr std::string_view language = "Direct Protocol";

// SETUP "<setting>": one printer setting.
void setup(CommandBytes& out, std::string_view setting, std::string_view value = {}) {
    out.text("SETUP \"").text(setting).text(value).text("\"").byte('\r');
}

void setup(CommandBytes& out, std::string_view setting, std::int64_t value) {
    out.text("SETUP \"").text(setting).number(value).text("\"").byte('\r');
}

} // namespace

void DirectProtocolGenerator::appendLine(CommandBytes& out, std::string_view text) { out.text(text).byte('\r'); }

std::string DirectProtocolGenerator::contrast(std::int64_t density) {
    const std::int64_t c = std::clamp<std::int64_t>(density, -10, 10);
    const std::int64_t percent = (c < 0 ? -c : c) / 2 * 2;
    CommandBytes out;
    out.text(density < -1 ? "-" : "+").number(percent).text("%");
    return std::string(out.bytes().begin(), out.bytes().end());
}

GeneratorResult DirectProtocolGenerator::generate(const std::vector<PrintImage>& pages,
                                                  const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult DirectProtocolGenerator::generateRuns(const std::vector<PrintRun>& given,
                                                      const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));
    const auto speed = checked::multiply(options.speed, 25);
    if (!speed) return std::unexpected(GeneratorError::settingTooLarge(language, "the speed", options.speed));

    const auto runs = PrintRun::prepared(given, options);
    CommandBytes out;
    out.reserveFor(runs, 320);
    setup(out, "MEDIA,CONTRAST,", contrast(options.density));
    if (options.speed > 0) setup(out, "PRINT DEFS,PRINT SPEED,", *speed);
    setup(out, "MEDIA,PAPER TYPE,", options.ribbon ? "TRANSFER" : "DIRECT THERMAL");
    setup(out, "MEDIA,MEDIA TYPE,",
          options.edgeSensing == "Continuous"  ? "VAR LENGTH STRIP"
          : options.edgeSensing == "BlackMark" ? "TICKET (w MARK)"
                                               : "LABEL (w GAPS)");

    // The print position is the same for every image.
    CommandBytes position;
    position.text("PP ").number(std::max<std::int64_t>(options.offsetX, 0)).text(",");
    position.number(std::max<std::int64_t>(options.offsetY, 0));

    std::int64_t firstPage = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const PrintImage& page = runs[i].image;
        const auto pcx = encodePCX(page.width, page.height, page.bitmap);
        // The page counts as too large well before its length plus the
        // feed margin could overflow.
        if (!pcx) return std::unexpected(GeneratorError::pageTooLarge(firstPage, page.width, page.height, language));
        CommandBytes name;
        name.text("\"BP").number(static_cast<std::int64_t>(i)).text(".1\"");

        setup(out, "MEDIA,MEDIA SIZE,XSTART,0");
        setup(out, "MEDIA,MEDIA SIZE,WIDTH,", page.width);
        setup(out, "MEDIA,MEDIA SIZE,LENGTH,", page.height + 24);
        out.text("IMAGE LOAD ").raw(name.bytes()).text(",").number(static_cast<std::int64_t>(pcx->size()));
        out.text(",\"\"").byte('\r').raw(*pcx);
        out.raw(position.bytes()).byte('\r');
        appendLine(out, "DIR 1");
        appendLine(out, "AN 1");
        out.text("PM ").raw(name.bytes()).byte('\r');
        out.text("PF ").number(runs[i].count).byte('\r');
        firstPage += runs[i].count;
    }
    return out.take();
}

} // namespace brevanto::printing
