#include "BrevantoPrinting/generators/CABGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/core/CommandBytes.h"
#include "BrevantoPrinting/generators/PCXImage.h"

namespace brevanto::printing {

namespace {

double millimetres(std::int64_t dots, std::int64_t dpi) {
    return static_cast<double>(dots) / static_cast<double>(dpi) * 25.4;
}

} // namespace

GeneratorResult CABGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult CABGenerator::generateRuns(const std::vector<PrintRun>& given, const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));
    const DotsPerInch dpi = options.dotsPerInch();
    const char* media = options.edgeSensing == "Continuous" ? "e" : options.edgeSensing == "BlackMark" ? "l0" : "l1";
    // Clamped before multiplying, so that no setting can overflow.
    const std::int64_t speed = std::clamp<std::int64_t>(options.speed, 1, 12) * 25;
    const std::int64_t heat = std::clamp<std::int64_t>(options.density, -8, 32) - 12;

    // Speed, heat and ribbon, and the image's place, are the same for every label.
    CommandBytes heading;
    heading.text("J").lf();
    heading.text("H ").number(speed).text(",").number(heat).text(",").text(options.ribbon ? "T" : "D").lf();
    CommandBytes place;
    place.fixed(millimetres(std::max<std::int64_t>(options.offsetX, 0), dpi.x), 1).text(",");
    place.fixed(millimetres(std::max<std::int64_t>(options.offsetY, 0), dpi.y), 1).text(",0;");

    const auto runs = PrintRun::prepared(given, options);
    CommandBytes out;
    // Base64 is four bytes for three; PCX's runs keep an image near its bitmap.
    out.reserveFor(runs, 256, 2);
    out.text("m m").lf();
    std::int64_t firstPage = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const PrintImage& page = runs[i].image;
        const auto pcx = encodePCX(page.width, page.height, page.bitmap);
        if (!pcx) return std::unexpected(GeneratorError::pageTooLarge(firstPage, page.width, page.height, "JScript"));
        CommandBytes name;
        name.text("BP").number(static_cast<std::int64_t>(i));
        const double height = millimetres(page.height, dpi.y);

        out.text("d PCX;").raw(name.bytes()).lf();
        out.text("<BASE64>").lf().base64(*pcx).lf().text("</BASE64>").lf();
        out.raw(heading.bytes());
        out.text("S ").text(media).text(";0,0,").fixed(height, 1).text(",");
        out.fixed(height + static_cast<double>(options.gap) / 100.0, 1).text(",");
        out.fixed(millimetres(page.width, dpi.x), 1).lf();
        out.text("I ").raw(place.bytes()).raw(name.bytes()).lf();
        out.text("A ").number(runs[i].count).lf();
        firstPage += runs[i].count;
    }
    return out.take();
}

} // namespace brevanto::printing
