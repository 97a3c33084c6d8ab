/*
 * Builds a Brother raster job: zero bytes and a reset, then for each page a block of media and cut
 * settings, its raster lines and an end byte. The model name decides the line width, the offsets
 * and which of two envelopes is used, the older QL one or the common one. On die-cut media the
 * page size is looked up in a label table, and the match decides which part of the page is
 * printed. Raster lines have the model's full width, whatever the width of the page.
 */
#include "BrevantoPrinting/generators/BrotherGenerator.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "BrevantoPrinting/core/BrevantoPrintingLog.h"
#include "BrevantoPrinting/core/CheckedArithmetic.h"
#include "BrevantoPrinting/core/CommandBytes.h"
#include "platform/text/Unicode.h"

namespace brevanto::printing {

namespace {

bool containsAny(std::string_view key, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return key.find(w) != std::string_view::npos; });
}

std::string lowercasedASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Millimetres (or a page size in dots) at `dpi`, halves away from zero. Page
// sizes come from memory that exists, so the quotient is always finite.
std::int64_t toMM(std::int64_t dots, std::int64_t dpi) { return checked::dotsToUnits(dots, dpi, 25.4).value_or(0); }
// Gives 0 if the result cannot be rounded to an integer. At 300 dpi, 4.5 mm is 53 dots and 0.5 mm
// is 6.
std::int64_t mmToDots(double mm, std::int64_t dpi) {
    return checked::rounded(mm / 25.4 * static_cast<double>(dpi)).value_or(0);
}

// Lowest byte first: 1109 in four bytes is 55 04 00 00.
void littleEndian(CommandBytes& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.byte(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::string withoutHyphens(std::string_view key) {
    std::string out;
    for (char c : key)
        if (c != '-') out += c;
    return out;
}

// Where one page lands on the media, in raster lines and dots except for the stated length. The
// letters are those of the placement formulas: the printed columns fill Wp dots of the line,
// counted back from dot E.
struct Layout {
    std::int64_t lines = 0;        // N
    std::int64_t topSkip = 0;      // T
    std::int64_t statedLength = 0; // mm
    std::int64_t offset = 0;       // O
    std::int64_t printedWidth = 0; // Wp
    std::int64_t lastDot = 0;      // E
    bool unknownLabel = false;
};

} // namespace

// Matches on the name in upper case without blanks or tabs, so "ql 820nwb" and "QL820NWB" are one
// model. The first matching branch sets the line width, and a name that matches none keeps the
// defaults of Model.
BrotherGenerator::Model BrotherGenerator::model(std::string_view name) {
    Model m;
    for (char c : text::uppercased(name))
        if (c != ' ' && c != '\t') m.key += c;
    const std::string_view key = m.key;
    m.pTouch = containsAny(key, {"PT-", "P-TOUCH"}) || key.starts_with("PT");
    if (containsAny(key, {"1050", "1060", "1100", "1110", "1115"})) {
        m.bytesPerLine = 162;
        m.extraLeftOffset = 44;
    } else if (containsAny(key, {"P750"})) {
        m.bytesPerLine = 16;
    } else if (containsAny(key, {"P900", "P950"})) {
        m.bytesPerLine = 70;
    } else if (containsAny(withoutHyphens(key), {"QL800", "QL810", "QL820"})) {
        // The catalogue writes these "QL-820NWB": the row matches either way.
        m.invalidateBytes = 400;
    }
    // P-touch names are ruled out first, so a tape printer never gets the legacy envelope. The
    // count set here replaces any set above.
    m.legacy = !m.pTouch && containsAny(key, {"QL-500", "QL500", "QL-550", "QL550", "QL-560", "QL560", "QL-570",
                                              "QL570", "QL-580", "QL580", "QL-650", "QL650"});
    if (m.legacy) m.invalidateBytes = 350;
    return m;
}

// Ranges include both ends and absorb rounding of the page size; the first matching row wins. A
// page of 62 by 100 mm finds the row of 696 by 1109 printable dots, while 62 by 70 mm finds none
// and is printed at its own size.
std::optional<BrotherGenerator::DieCutLabel> BrotherGenerator::dieCutLabel(std::int64_t widthMM, std::int64_t lengthMM) {
    struct Row { std::int64_t w0, w1, l0, l1; DieCutLabel label; };
    static constexpr std::array<Row, 9> rows = {{
        {100, 104, 150, 156, {153, 1164, 1660, 12}},
        {100, 104, 160, 167, {164, 1200, 1822, 12}},
        {100, 104, 84, 90, {87, 1164, 956, 12}},
        {100, 104, 49, 53, {51, 1164, 526, 12}},
        {58, 64, 98, 102, {100, 696, 1109, 12}},
        {58, 64, 28, 31, {29, 696, 271, 12}},
        {28, 30, 89, 91, {90, 306, 991, 6}},
        {37, 39, 89, 91, {90, 413, 991, 12}},
        {16, 18, 53, 55, {54, 165, 566, 0}},
    }};
    for (const Row& r : rows)
        if (widthMM >= r.w0 && widthMM <= r.w1 && lengthMM >= r.l0 && lengthMM <= r.l1) return r.label;
    return std::nullopt;
}

GeneratorResult BrotherGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    if (auto bad = checkPages(pages)) return std::unexpected(std::move(*bad));
    const Model m = model(options.model);
    const DotsPerInch dpi = options.dotsPerInch();
    const bool highResolution = dpi.y >= 600;
    const bool continuous = lowercasedASCII(options.edgeSensing) == "continuous";
    const bool autoCut = options.operationMode == "Cutter";
    const bool flipped = options.orientation == "Flipped";
    // True when mirror and flip are both off or both on: the page's left column then goes to the
    // highest dot. Flip alone reverses the line order and clears this, which turns the page by 180
    // degrees; mirror alone changes just the columns.
    const bool reversed = !(options.mirror != flipped);
    const std::int64_t dots = m.bytesPerLine * 8; // D
    const auto lineBytes = static_cast<std::size_t>(m.bytesPerLine);

    CommandBytes out;
    std::size_t perPage = 64;
    for (const auto& page : pages) perPage += static_cast<std::size_t>(page.height) * (lineBytes + 3);
    out.reserve(static_cast<std::size_t>(m.invalidateBytes) + 8 + perPage);

    for (std::int64_t i = 0; i < m.invalidateBytes; ++i) out.byte(0x00);
    out.byte(0x1B).byte(0x40);
    if (!m.legacy) out.byte(0x1B).byte(0x69).byte(0x61).byte(0x01);
    // The text is built only when someone listens.
    if (BrevantoPrintingLog::handler()) {
        std::string line = "[Brother] " + options.model + ": " + std::to_string(m.bytesPerLine) + " B/row, " +
                           (continuous ? "continuous" : "die-cut") + ", " + std::to_string(pages.size()) + " page(s)";
        if (m.legacy) line += ", legacy QL envelope";
        BrevantoPrintingLog::log(line);
    }

    std::vector<std::uint8_t> raster(lineBytes);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const PrintImage& page = pages[p];
        const std::int64_t W = page.width, H = page.height;
        const std::int64_t widthMM = toMM(W, dpi.x), lengthMM = toMM(H, dpi.y);
        const auto label = continuous ? std::nullopt : dieCutLabel(widthMM, lengthMM);

        Layout l;
        if (continuous) {
            l.lines = H;
        } else if (!label) {
            l.lines = H;
            l.statedLength = lengthMM;
            l.unknownLabel = true;
        } else if (m.legacy) {
            // Skips 4.5 mm at the top but leaves at least one line. At 300 dpi a page of 1181
            // lines on the 100 mm label skips 53 and prints 1109.
            l.topSkip = std::min(std::max<std::int64_t>(H - 1, 0), mmToDots(4.5, dpi.y));
            l.lines = std::max<std::int64_t>(std::min(label->printableLength, H - l.topSkip), 1);
            l.statedLength = label->statedLength;
        } else {
            l.lines = std::min(label->printableLength, H);
            // Centres the printable part: of 1181 lines, 1109 are printed after skipping 36.
            l.topSkip = (H - l.lines) / 2;
            l.statedLength = label->statedLength;
        }
        // For an 1110 model with a 102 mm label the line has 1296 dots and the offset is 44 + 12 =
        // 56. The width is then min(1240, 1164) = 1164 and the last dot 56 + 1164 − 1 = 1219.
        // P-touch models count the offset from the other end of the line.
        l.offset = m.extraLeftOffset + (label ? label->leftOffset : 0);
        l.printedWidth = std::min(dots - l.offset, label ? label->printableWidth : W);
        l.lastDot = m.pTouch ? dots - 1 - l.offset : l.offset + l.printedWidth - 1;

        if (BrevantoPrintingLog::handler()) {
            std::string line = "[Brother] page " + std::to_string(p) + ": media " + (continuous ? "cont" : "die-cut") +
                               " " + std::to_string(widthMM) + "x" + std::to_string(l.statedLength) + "mm, raster " +
                               std::to_string(l.lines) + " lines, " + std::to_string(dots) + "-dot line";
            if (l.unknownLabel) line += "  (unknown label \u2014 using computed size)";
            BrevantoPrintingLog::log(line);
        }

        const auto mediaType = static_cast<std::uint8_t>(continuous ? 0x0A : 0x0B);
        // Shared by both envelopes. Sizes are held to one byte each, and the line count must equal
        // the number of raster lines sent below. The first page is marked 0, later ones 1.
        auto mediaInfo = [&] {
            out.byte(mediaType);
            out.byte(static_cast<std::uint8_t>(std::clamp<std::int64_t>(widthMM, 0, 255)));
            out.byte(static_cast<std::uint8_t>(std::clamp<std::int64_t>(l.statedLength, 0, 255)));
            littleEndian(out, static_cast<std::uint64_t>(l.lines), 4);
            out.byte(p == 0 ? 0 : 1).byte(0);
        };
        const auto cutByte = static_cast<std::uint8_t>(autoCut ? 0x40 : 0x00);
        if (!m.legacy) {
            out.byte(0x1B).byte(0x69).byte(0x53);
            out.byte(0x1B).byte(0x69).byte(0x7A).byte(continuous ? 0xC6 : 0xCE);
            mediaInfo();
            out.byte(0x1B).byte(0x69).byte(0x4D).byte(cutByte);
            out.byte(0x1B).byte(0x69).byte(0x41);
            // An interval below 1 is sent as 1, as the field is one byte.
            out.byte(static_cast<std::uint8_t>(std::clamp<std::int64_t>(options.cutterInterval, 1, 255)));
            out.byte(0x1B).byte(0x69).byte(0x4B).byte(static_cast<std::uint8_t>((autoCut ? 0x08 : 0) | (highResolution ? 0x40 : 0)));
            // The margin field holds two bytes; a larger feed is the most it can say.
            const std::int64_t margin = std::max<std::int64_t>(options.feedDistance, 0) + (continuous ? 35 : 0);
            // A negative feed counts as 0. Continuous media add 35, so a feed of 0 goes out as 23
            // 00.
            out.byte(0x1B).byte(0x69).byte(0x64);
            littleEndian(out, static_cast<std::uint64_t>(std::min<std::int64_t>(margin, 0xFFFF)), 2);
            out.byte(0x4D).byte(0x00);
        } else {
            // The older envelope sends its settings in another order and uses neither the cutter
            // interval nor the feed distance.
            out.byte(0x1B).byte(0x69).byte(0x4D).byte(cutByte);
            out.byte(0x1B).byte(0x69).byte(0x4B).byte(autoCut ? 0x08 : 0x00);
            out.byte(0x1B).byte(0x69).byte(0x7A).byte(0x0E);
            mediaInfo();
            out.byte(0x1B).byte(0x69).byte(0x64).byte(continuous ? 35 : 0).byte(0x00);
        }

        const std::int64_t bytesPerRow = page.bytesPerRow();
        const std::int64_t shift = m.legacy ? mmToDots(0.5, dpi.x) : 0; // R05
        auto setDot = [&](std::int64_t d) {
            raster[static_cast<std::size_t>(d / 8)] |= static_cast<std::uint8_t>(0x80u >> (d % 8));
        };
        for (std::int64_t h = 0; h < l.lines; ++h) {
            // The buffer is reused and setDot only ever sets bits, so it must be cleared for every
            // line.
            std::fill(raster.begin(), raster.end(), 0);
            const std::int64_t y = flipped ? l.topSkip + l.lines - 1 - h : l.topSkip + h;
            if (y >= 0 && y < H) {
                const std::uint8_t* row = page.bitmap.data() + y * bytesPerRow;
                // The leftmost dot is the highest bit; invert swaps black and white here, so no
                // copy of the page is needed.
                auto ink = [&](std::int64_t x) { return (((row[x / 8] >> (7 - x % 8)) & 1) != 0) != options.invert; };
                if (!m.legacy) {
                    // Walks the printed dots and picks a page column for each, which scales a page
                    // of another width to fit. As i stays below the printed width, the column
                    // stays below W.
                    for (std::int64_t i = 0; i < l.printedWidth; ++i)
                        if (ink(W * i / l.printedWidth)) setDot(reversed ? l.lastDot - i : l.lastDot - l.printedWidth + 1 + i);
                } else {
                    for (std::int64_t x = 0; x < W; ++x) {
                        if (!ink(x)) continue;
                        // Older models are not scaled: the page is moved by the shift, and dots
                        // that fall outside the line are dropped.
                        const std::int64_t d = (reversed ? W - 1 - x : x) - shift;
                        if (d >= 0 && d < dots) setDot(d);
                    }
                }
            }
            // The two line commands put the length byte in different places; the length is the
            // same for every line of the job.
            if (m.pTouch) out.byte('G').byte(static_cast<std::uint8_t>(lineBytes)).byte(0x00);
            else out.byte('g').byte(0x00).byte(static_cast<std::uint8_t>(lineBytes));
            out.raw(raster);
        }
        // 0x0C ends each page but the last, which ends with 0x1A.
        out.byte(p + 1 < pages.size() ? 0x0C : 0x1A);
    }
    return out.take();
}

} // namespace brevanto::printing
