/*
 * Removes line breaks, cuts the program at its ^ and ~ prefixes and feeds the pieces in order to a
 * reader that acts as a small state machine. Setup commands change the reader's origin, font,
 * rotation and barcode settings; FD then combines the current settings with its data into an
 * element. Order therefore matters: a setting affects only what is drawn after it. Unhandled
 * commands change nothing, and the result is none when no element was placed or the limit was
 * passed.
 */
#include "BrevantoPrintServer/conversion/ZPLInterpreter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace brevanto::server {

namespace {

using Kind = RawLabel::Barcode::Kind;

bool isPrefix(char c) { return c == '^' || c == '~'; }
bool isAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Settings last until another command changes them, so a field that sets no origin or font uses
// the previous one's. Rotation is shared by text and barcodes.
struct Reader {
    RawLabel label;
    std::int64_t originX = 0, originY = 0;
    std::int64_t rotation = 0;
    std::int64_t fontHeight = 30;
    std::int64_t moduleWidth = 2;
    std::int64_t barHeight = 100;
    bool interpretationLine = true;
    // The barcode announced by a command but still without its data. The next FD uses it up, and a
    // second barcode command before that replaces it.
    std::optional<Kind> pending;
    bool tooMany = false;

    template <class E>
    void append(E element) {
        // Passing the limit sets a flag instead of silently dropping elements; parseZPL then stops
        // reading and returns none.
        if (label.elements.size() >= RawLabel::maxElements) {
            tooMany = true;
            return;
        }
        label.elements.emplace_back(std::move(element));
    }

    void barcodeCommand(Kind kind, bool line) {
        interpretationLine = line;
        pending = kind;
    }

    void command(std::string_view code, std::string_view params) {
        const auto fields = [&] { return splitLabelArguments(params); };
        if (code == "PW") {
            label.widthDots = parseIntOrDefault(labelField(fields(), 1), label.widthDots);
        } else if (code == "LL") {
            label.heightDots = parseIntOrDefault(labelField(fields(), 1), label.heightDots);
        } else if (code == "PQ") {
            label.quantity = std::max<std::int64_t>(parseIntOrDefault(labelField(fields(), 1), 1), 1);
        } else if (code == "FO" || code == "FT") {
            const auto f = fields();
            // A coordinate that is left out becomes 0, not the previous origin.
            originX = parseIntOrDefault(labelField(f, 1), 0);
            originY = parseIntOrDefault(labelField(f, 2), 0);
        } else if (code == "BY") {
            const auto f = fields();
            // An unreadable width keeps the current one, and the result is at least 1.
            moduleWidth = std::max<std::int64_t>(parseIntOrDefault(labelField(f, 1), moduleWidth), 1);
            if (f.size() >= 3) barHeight = parseIntOrDefault(labelField(f, 3), barHeight);
        } else if (code == "BC") {
            const auto f = fields();
            // The orientation is the first character behind the code: ^BCR,80 turns the barcode by
            // 90 degrees and makes it 80 high. Without parameters the rotation goes back to 0.
            rotation = params.empty() ? 0 : zplOrientationDegrees(params.front());
            if (f.size() >= 2) barHeight = parseIntOrDefault(labelField(f, 2), barHeight);
            barcodeCommand(Kind::code128, true);
        } else if (code == "B3") {
            const auto f = fields();
            if (f.size() >= 3) barHeight = parseIntOrDefault(labelField(f, 3), barHeight);
            barcodeCommand(Kind::code39, true);
        } else if (code == "BE") {
            const auto f = fields();
            if (f.size() >= 2) barHeight = parseIntOrDefault(labelField(f, 2), barHeight);
            barcodeCommand(Kind::ean13, true);
        } else if (code == "BQ") {
            barcodeCommand(Kind::qr, false);
        } else if (code == "B7") {
            barcodeCommand(Kind::pdf417, false);
        } else if (code == "BX") {
            barcodeCommand(Kind::datamatrix, false);
        } else if (code == "GB") {
            const auto f = fields();
            const std::int64_t w = parseIntOrDefault(labelField(f, 1), 0);
            const std::int64_t h = parseIntOrDefault(labelField(f, 2), 0);
            const std::int64_t t = parseIntOrDefault(labelField(f, 3), 1);
            // A line as thick as a side leaves no hollow inside, so the shape becomes solid, each
            // side at least the thickness: ^GB400,0,3 is a bar of 400 by 3, while ^GB200,100,3
            // stays a box.
            if (t >= w || t >= h)
                append(RawLabel::FillElement{originX, originY, std::max(w, t), std::max(h, t)});
            else
                append(RawLabel::BoxElement{originX, originY, w, h, std::max<std::int64_t>(t, 1)});
        } else if (code == "FD") {
            if (!pending) {
                append(RawLabel::TextElement{originX, originY, std::string(params), fontHeight, rotation});
            } else {
                append(RawLabel::BarcodeElement{originX, originY, RawLabel::Barcode{*pending, {}}, std::string(params),
                                                barHeight, moduleWidth, rotation, interpretationLine});
                // Without this, the text fields that follow would be drawn as barcodes too.
                pending.reset();
            }
        } else if (code[0] == 'A' && isAsciiAlphanumeric(code[1])) {
            const auto f = fields();
            rotation = params.empty() ? 0 : zplOrientationDegrees(params.front());
            if (f.size() >= 2) fontHeight = parseIntOrDefault(labelField(f, 2), fontHeight);
        }
    }
};

} // namespace

// Matches capitals only; any other character counts as upright.
std::int64_t zplOrientationDegrees(char orientation) {
    switch (orientation) {
    case 'N': return 0;
    case 'R': return 90;
    case 'I': return 180;
    case 'B': return 270;
    default: return 0;
    }
}

std::optional<RawLabel> parseZPL(std::string_view text, std::int64_t dpiX, std::int64_t dpiY) {
    Reader reader;
    reader.label = startingLabel(dpiX, dpiY);

    // Zebra printers ignore line breaks anywhere in a program: kept, they
    // would end up in the numbers and data of the commands they follow.
    std::string program;
    program.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') program += c;

    // Expects a piece that starts with its prefix. Only the two-letter code is upper-cased,
    // because the rest may be field data whose case matters: ^fdAbc becomes FD with "Abc".
    auto handle = [&](std::string_view piece) {
        if (piece.size() < 3) return;
        const char code[2] = {upper(piece[1]), upper(piece[2])};
        reader.command(std::string_view(code, 2), piece.substr(3));
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < program.size() && !reader.tooMany; ++i) {
        // A prefix at start opens the current piece; only a later one ends it.
        if (!isPrefix(program[i]) || i == start) continue;
        handle(std::string_view(program).substr(start, i - start));
        start = i;
    }
    // No prefix follows the last command, so the loop leaves it unhandled.
    if (!reader.tooMany && start < program.size()) handle(std::string_view(program).substr(start));

    if (reader.tooMany || reader.label.elements.empty()) return std::nullopt;
    // The label is a member of reader, so without the move it would be copied.
    return std::move(reader.label);
}

} // namespace brevanto::server
