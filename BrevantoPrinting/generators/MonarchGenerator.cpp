/*
 * Writes each non-empty run as three text packets in one stream: the graphic, a format that places
 * it, and a batch carrying the quantity. The offsets and the batch mode are worked out once,
 * before the first run, so an offset that cannot be converted fails the job before any packet
 * exists. The graphic always goes out under number 1 and the next run writes it again, so a run's
 * packets have to stay together and in this order.
 */
#include "BrevantoPrinting/generators/MonarchGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/core/BrevantoPrintingLog.h"
#include "BrevantoPrinting/core/CheckedArithmetic.h"
#include "BrevantoPrinting/core/CommandBytes.h"
#include "BrevantoPrinting/core/OptionText.h"
#include "BrevantoPrinting/core/RowRuns.h"
#include "platform/text/Numbers.h"

namespace brevanto::printing {

namespace {

constexpr std::string_view language = "MPCL";

// The letters of a run of n dots: 26 at a time, the rest last.
void letters(CommandBytes& out, bool black, std::int64_t n) {
    // For n = 60 this gives "ZZH" or "zzh": 26 + 26 + 8. The loop stops at 26 rather than 0, so an
    // exact 26 is one "Z" with no empty run after it.
    const char first = black ? 'A' : 'a';
    for (; n > 26; n -= 26) out.byte(static_cast<std::uint8_t>(first + 25));
    if (n > 0) out.byte(static_cast<std::uint8_t>(first + n - 1));
}

// Dots as tenths of a millimetre; a page too large counts as the largest
// length, as the label's length and width are limited anyway.
std::int64_t tenths(std::int64_t dots, std::int64_t dpi) {
    return checked::dotsToUnits(dots, dpi, 254).value_or(INT64_MAX);
}

} // namespace

GeneratorResult MonarchGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult MonarchGenerator::generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const {
    if (auto bad = checkRuns(runs)) return std::unexpected(std::move(*bad));
    const DotsPerInch dpi = options.dotsPerInch();
    // A negative offset counts as 0 before conversion, while the error below reports the value as
    // given.
    const auto x = checked::dotsToUnits(std::max<std::int64_t>(options.offsetX, 0), dpi.x, 254);
    if (!x) return std::unexpected(GeneratorError::settingTooLarge(language, "the horizontal offset", options.offsetX));
    const auto y = checked::dotsToUnits(std::max<std::int64_t>(options.offsetY, 0), dpi.y, 254);
    if (!y) return std::unexpected(GeneratorError::settingTooLarge(language, "the vertical offset", options.offsetY));

    const bool flipped = options.orientation == "Flipped";
    // Flipping and mirroring both reverse a row, so together they cancel out and only the row
    // order changes.
    const bool rightToLeft = flipped != options.mirror;
    // The cutter takes precedence: with "Cutter" on continuous media the mode is 2, not 0.
    const int mode = options.operationMode == "Cutter"                    ? 2
                     : equalsLowercased(options.edgeSensing, "continuous") ? 0
                                                                           : 1;

    CommandBytes out;
    out.reserveFor(runs, 256, 2);
    out.text("{C}");
    for (const auto& run : runs) {
        if (run.image.width < 1 || run.image.height < 1) continue;
        // Reading a row right to left, and the negative, are the page mirrored and inverted.
        PrintImage transformed;
        if (rightToLeft || options.invert)
            transformed = PrintImage::transformed(run.image, false, rightToLeft, options.invert);
        // Both choices are lvalues, so an unchanged page is read in place without a copy.
        const PrintImage& page = rightToLeft || options.invert ? transformed : run.image;
        const std::int64_t stride = page.bytesPerRow();

        out.text("{G1,0,0,0,0|");
        std::int64_t overLimit = 0;
        for (std::int64_t i = 0; i < page.height; ++i) {
            // Rows go out bottom first; flipped, they go out top first.
            const std::uint8_t* row = page.bitmap.data() + (flipped ? i : page.height - 1 - i) * stride;
            const std::size_t start = out.size();
            out.text(";");
            forEachRun(row, page.width, [&](bool black, std::int64_t n) { letters(out, black, n); });
            // The count here has the ";" but not yet the closing "|", so 98 letters, 100
            // characters in all, is the longest row without a warning.
            if (out.size() - start > 99) ++overLimit;
            out.text("|");
        }
        out.text("}");
        if (overLimit > 0)
            BrevantoPrintingLog::log("[Monarch] WARNING: " + numbers::toString(overLimit) +
                                     " graphic row(s) exceed the 100-char MPCL limit; heavily dithered/photographic "
                                     "content may be rejected by the printer.");

        // The label is kept between 19.1 and 203.2 mm long and 0.1 and 101.6 mm wide; 812 dots at
        // 203 dpi are just 1016 tenths.
        const std::int64_t length = std::clamp<std::int64_t>(tenths(page.height, dpi.y), 191, 2032);
        const std::int64_t width = std::clamp<std::int64_t>(tenths(page.width, dpi.x), 1, 1016);
        out.text("{F1,").number(length).text(",").number(width).text(";LBL|G1,").number(*y).text(",").number(*x);
        out.text("|}");
        out.text("{B1,").number(run.count).text(",").number(mode).text(",1,1,0,C;|}");
    }
    return out.take();
}

} // namespace brevanto::printing
