/*
 * Converts the offsets and gap, builds the part of the issue command that all runs share, and then
 * writes the density command followed by four commands per run. Single pages are grouped into runs
 * and take the same path. Settings are converted before any output, while page sizes are checked
 * run by run; a failure there returns the error alone and drops what was already written.
 */
#include "BrevantoPrinting/generators/TPCLGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/core/CheckedArithmetic.h"
#include "BrevantoPrinting/core/CommandBytes.h"

namespace brevanto::printing {

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::string_view language = "TPCL";

void end(CommandBytes& out) { out.byte('\n').byte(0); }

// The comparison is exact, case included; any other text, even an empty one, gives '2'.
char sensor(const std::string& edgeSensing) {
    if (edgeSensing == "Continuous") return '0';
    if (edgeSensing == "BlackMark") return '1';
    return '2';
}

// The speed has a single character in the issue command, so it is capped at 9; 0 or below selects
// 3.
std::int64_t speedDigit(std::int64_t speed) {
    if (speed <= 0) return 3;
    return std::min<std::int64_t>(speed, 9);
}

// Dots as tenths of a millimetre; an offset below one tenth is none.
std::optional<std::int64_t> offsetTenths(std::int64_t dots, std::int64_t dpi) {
    const auto tenths = checked::dotsToUnits(dots, dpi, 254);
    if (!tenths) return std::nullopt;
    return *tenths < 1 ? 0 : *tenths;
}

} // namespace

GeneratorResult TPCLGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult TPCLGenerator::generateRuns(const std::vector<PrintRun>& given, const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));
    const DotsPerInch dpi = options.dotsPerInch();

    const auto x = offsetTenths(options.offsetX, dpi.x);
    if (!x) return std::unexpected(GeneratorError::settingTooLarge(language, "the horizontal offset", options.offsetX));
    const auto y = offsetTenths(options.offsetY, dpi.y);
    if (!y) return std::unexpected(GeneratorError::settingTooLarge(language, "the vertical offset", options.offsetY));
    // gap / 10 truncates towards zero, so every negative gap is no gap.
    const std::int64_t gapTenths = options.gap < -9 ? 0 : options.gap / 10;

    // The issue command's tail is the same for every run.
    CommandBytes issueTail;
    // Cutter mode cuts at least every label, so an interval of 0 becomes "001"; other modes write
    // "000". Cutter with interval 1, "BlackMark", speed 4 and a ribbon give ",0011C4100".
    issueTail.text(",").padded(options.operationMode == "Cutter" ? std::max<std::int64_t>(options.cutterInterval, 1) : 0, 3);
    issueTail.byte(static_cast<std::uint8_t>(sensor(options.edgeSensing)));
    issueTail.text(options.operationMode == "PeelOff" ? "D" : "C");
    issueTail.number(speedDigit(options.speed));
    issueTail.text(options.ribbon ? "1" : "0").text("00");

    const auto runs = PrintRun::prepared(given, options);
    CommandBytes out;
    out.reserveFor(runs, 96);

    // The sign is written apart from the two digits, so -3 becomes "-03" and 0 becomes "+00".
    const std::int64_t density = std::clamp<std::int64_t>(options.density, -10, 10);
    out.byte(ESC).text("AY;").text(density < 0 ? "-" : "+").padded(density < 0 ? -density : density, 2);
    // The ribbon digit is the reverse of the one in the issue tail: 0 here means a ribbon, 1 there
    // does.
    out.text(",").text(options.ribbon ? "0" : "1");
    end(out);

    std::int64_t firstPage = 0;
    for (const auto& run : runs) {
        const PrintImage& page = run.image;
        const auto width = checked::dotsToUnits(page.width, dpi.x, 254);
        const auto length = checked::dotsToUnits(page.height, dpi.y, 254);
        // The pitch is empty whenever the length is, so testing width and pitch also covers the
        // length used below.
        const auto pitch = length ? checked::add(*length, gapTenths) : std::nullopt;
        if (!width || !pitch)
            return std::unexpected(GeneratorError::pageTooLarge(firstPage, page.width, page.height, language));

        // At 203 dpi, a page of 812 × 406 dots with gap 300 gives "D0538,1016,0508": 508 tenths of
        // length plus 30 of gap.
        out.byte(ESC).text("D").padded(*pitch, 4).text(",").padded(*width, 4).text(",").padded(*length, 4);
        end(out);
        out.byte(ESC).text("C");
        end(out);
        // The position is in tenths of a millimetre, but the graphic's width and height are in
        // dots.
        out.byte(ESC).text("SG;").padded(*x, 4).text(",").padded(*y, 4).text(",");
        out.padded(page.width, 4).text(",").padded(page.height, 4).text(",1,");
        out.raw(page.bitmap);
        end(out);
        out.byte(ESC).text("XS;I,").padded(run.count, 4).raw(issueTail.bytes());
        end(out);
        firstPage += run.count;
    }
    return out.take();
}

} // namespace brevanto::printing
