#include "BrevantoPrinting/generators/IPLGenerator.h"

#include <algorithm>

#include "BrevantoPrinting/core/CommandBytes.h"

namespace brevanto::printing {

namespace {

constexpr std::uint8_t STX = 0x02, ETX = 0x03, SI = 0x0F, ESC = 0x1B, CAN = 0x18, RS = 0x1E, ETB = 0x17, FF = 0x0C;

// The number of graphic columns a page can have: its bottom row's position
// must still be written.
constexpr std::int64_t widestPage = 8191;

void framed(CommandBytes& out, std::string_view command) { out.byte(STX).text(command).byte(ETX); }

// The graphic of a prepared page W × H, as the page turned a quarter
// clockwise would give it: the turned page's column c is the prepared row
// H − 1 − c, and its rows from the bottom are the prepared row's dots from
// the right. So each column's data bytes read that row right to left, seven
// dots a byte, the first dot in bit 0.
void appendGraphic(std::vector<std::uint8_t>& out, const PrintImage& page) {
    const std::int64_t stride = page.bytesPerRow();
    const std::int64_t perColumn = (page.width + 6) / 7;
    for (std::int64_t c = 0; c < page.height; ++c) {
        const std::uint8_t* row = page.bitmap.data() + (page.height - 1 - c) * stride;
        out.push_back(0x27);
        std::int64_t x = page.width - 1;
        for (std::int64_t k = 0; k < perColumn; ++k) {
            std::uint8_t b = 0x80;
            for (int l = 0; l < 7 && x >= 0; ++l, --x)
                if ((row[x / 8] >> (7 - x % 8)) & 1u) b = static_cast<std::uint8_t>(b | (1u << l));
            out.push_back(b);
        }
        out.push_back(0x22);
    }
}

} // namespace

void IPLGenerator::appendNumber(std::vector<std::uint8_t>& out, std::int64_t v) {
    v = std::clamp<std::int64_t>(v, 0, 8191);
    if (v < 128) {
        out.push_back(static_cast<std::uint8_t>(0x80 + v));
    } else {
        out.push_back(static_cast<std::uint8_t>(0x40 + v / 128));
        out.push_back(static_cast<std::uint8_t>(0x80 + v % 128));
    }
}

GeneratorResult IPLGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult IPLGenerator::generateRuns(const std::vector<PrintRun>& given, const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));
    const auto runs = PrintRun::prepared(given, options);
    CommandBytes out;
    out.reserveFor(runs, 128, 2);
    for (int i = 0; i < 64; ++i) out.byte(0);

    std::vector<std::uint8_t> graphic;
    std::int64_t firstPage = 0;
    for (const auto& run : runs) {
        const PrintImage& page = run.image;
        const std::int64_t position = firstPage;
        firstPage += run.count;
        if (page.width < 1 || page.height < 1) continue;
        if (page.width > widestPage)
            return std::unexpected(GeneratorError::pageTooLarge(position, page.width, page.height, "IPL"));
        // Turned, the label is as wide as the page and as long as it is high.
        const std::int64_t w = page.height, h = page.width;

        framed(out, "R");
        out.byte(STX).byte(ESC).text("C0").byte(ETX);
        if (!options.usePrinterSettings)
            out.byte(STX).byte(SI).text("d").number(std::clamp<std::int64_t>(options.density, 0, 20) - 10).byte(ETX);
        out.byte(STX).byte(SI).text("W").number(h).byte(ETX);
        out.byte(STX).byte(SI).text("L").number(w).byte(ETX);
        out.byte(STX).byte(SI).text("I2").byte(ETX);
        out.byte(STX).byte(ESC).text("E*,1").byte(CAN).byte(ETX);
        out.byte(STX).byte(ESC).text("g0").byte(ETX);

        graphic.clear();
        graphic.push_back(STX);
        graphic.push_back('!');
        appendNumber(graphic, options.offsetX);
        // offsetY + h − 1 without overflow: the number saturates anyway.
        appendNumber(graphic, options.offsetY > widestPage ? widestPage : options.offsetY + h - 1);
        appendGraphic(graphic, page);
        graphic.push_back(ETX);
        out.raw(graphic);

        framed(out, "(");
        out.byte(STX).byte(RS).number(run.count).byte(ETB).byte(FF).byte(ETX);
        out.byte(STX).byte(ESC).text("P").byte(ETX);
        framed(out, "F*");
        framed(out, "D0");
    }
    return out.take();
}

} // namespace brevanto::printing
