#include "BrevantoPrinting/generators/DPLGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "BrevantoPrinting/core/CheckedArithmetic.h"
#include "BrevantoPrinting/core/CommandBytes.h"
#include "BrevantoPrinting/generators/PCXImage.h"

namespace brevanto::printing {

namespace {

constexpr std::uint8_t SOH = 0x01, STX = 0x02;
constexpr std::string_view language = "DPL";

// Hundredths of an inch for DPL's four-digit row and column fields.
std::optional<std::int64_t> position(double inches) {
    const auto v = checked::rounded(inches * 100.0);
    if (!v) return std::nullopt;
    const std::int64_t p = std::max<std::int64_t>(*v, 0);
    return p > 9999 ? std::nullopt : std::optional<std::int64_t>(p);
}

} // namespace

std::string DPLGenerator::speedLetter(const PrinterOptions& options) {
    if (options.speed < 1) return {};
    const std::int64_t step = std::min<std::int64_t>(options.speed, 6) * 2 - 2;
    return std::string(1, static_cast<char>('A' + std::min<std::int64_t>(step, 10)));
}

double DPLGenerator::headWidth(const PrinterOptions& options) {
    const PrinterModel* row = PrinterModel::find(options.make, options.model);
    return row ? row->headWidth : 4.0;
}

GeneratorResult DPLGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult DPLGenerator::generateRuns(const std::vector<PrintRun>& given, const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));
    const DotsPerInch dpi = options.dotsPerInch();
    const double head = headWidth(options);
    const std::string speed = speedLetter(options);

    const auto row = position(static_cast<double>(options.offsetY) / static_cast<double>(dpi.y));
    if (!row) return std::unexpected(GeneratorError::settingTooLarge(language, "the vertical offset", options.offsetY));

    const auto runs = PrintRun::prepared(given, options);
    CommandBytes out;
    out.reserveFor(runs, 160);
    out.byte(SOH).text("D");
    std::int64_t firstPage = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const PrintImage& page = runs[i].image;
        const auto pcx = encodePCX(page.width, page.height, page.bitmap);
        if (!pcx) return std::unexpected(GeneratorError::pageTooLarge(firstPage, page.width, page.height, language));
        const double pageInches = static_cast<double>(page.width) / static_cast<double>(dpi.x);
        const auto column = position(static_cast<double>(options.offsetX) / static_cast<double>(dpi.x) +
                                     std::max((head - pageInches) * 0.5, 0.0));
        if (!column)
            return std::unexpected(GeneratorError::settingTooLarge(language, "the horizontal offset", options.offsetX));

        CommandBytes name;
        name.text("BP").number(static_cast<std::int64_t>(i));
        out.byte(STX).text("IDP").raw(name.bytes()).byte('\r');
        out.raw(*pcx);
        out.byte(STX).text("L").byte('\r');
        out.text("D11").byte('\r');
        out.text("H").padded(std::clamp<std::int64_t>(options.density, 0, 30), 2).byte('\r');
        if (!speed.empty()) out.text("P").text(speed).byte('\r');
        out.text("1Y11000").padded(*row, 4).padded(*column, 4).raw(name.bytes()).byte('\r');
        out.text("Q").padded(runs[i].count, 4).byte('\r');
        out.text("E").byte('\r');
        firstPage += runs[i].count;
    }
    return out.take();
}

} // namespace brevanto::printing
