/*
 * Turns EPL text into one RawLabel, line by line: the first letter picks the command and the rest
 * is split into fields counted from 1. Size and quantity commands overwrite the label's values, so
 * the last one wins, while placing commands append elements in the order they are read. A placing
 * line with too few fields is passed over without failing the label.
 */
#include "BrevantoPrintServer/conversion/EPLInterpreter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace brevanto::server {

namespace {

using Kind = RawLabel::Barcode::Kind;

std::int64_t eplFontHeight(std::int64_t font) {
    switch (font) {
    case 1: return 12;
    case 2: return 16;
    case 3: return 20;
    case 4: return 24;
    case 5: return 48;
    default: return 16;
    }
}

// Codes are quarter turns: 3 gives 270, and 5 wraps round to 90.
std::int64_t rotationDegrees(std::string_view code) { return (parseIntOrDefault(code, 0) % 4) * 90; }

// EPL writes the human-readable flag as a letter: "B" prints the line, "N"
// does not; a number other than 0 prints it too.
bool humanReadableFlag(std::string_view flag) {
    if (flag == "B" || flag == "b") return true;
    if (flag == "N" || flag == "n") return false;
    // Other text that is not a number falls back to 0, so an unknown letter prints no line.
    return parseIntOrDefault(flag, 0) != 0;
}

} // namespace

// Whole codes are compared in upper case, so "e30" is EAN-13 but "E32" is not. An unmatched code
// is kept as Kind::other in the spelling it came in, not the upper-case copy.
RawLabel::Barcode eplBarcodeSymbology(std::string_view selection) {
    const std::string u = asciiUppercased(selection);
    Kind kind = Kind::other;
    if (u == "1" || u == "1A" || u == "1B" || u == "1C" || u == "1D" || u == "1E") kind = Kind::code128;
    else if (u == "3" || u == "3C") kind = Kind::code39;
    else if (u == "9") kind = Kind::code93;
    else if (u == "E30" || u == "E31") kind = Kind::ean13;
    else if (u == "E80" || u == "E81") kind = Kind::ean8;
    else if (u == "UA0") kind = Kind::upca;
    else if (u == "2" || u == "2C") kind = Kind::interleaved2of5;
    else if (u == "K") kind = Kind::codabar;
    if (kind != Kind::other) return {kind, {}};
    return {Kind::other, std::string(selection)};
}

std::optional<RawLabel> parseEPL(std::string_view text, std::int64_t dpiX, std::int64_t dpiY) {
    RawLabel label = startingLabel(dpiX, dpiY);

    for (std::string_view rawLine : splitLabelLines(text)) {
        const std::string_view line = trimSpacesAndTabs(rawLine);
        if (line.empty()) continue;
        const char command = line.front();
        const std::string_view params = line.substr(1);
        const bool places = command == 'A' || command == 'B' || command == 'b' || command == 'L';
        // Goes by the command letter alone, before the fields are read: once the label is full, a
        // further placing line refuses all of it rather than printing a part.
        if (places && label.elements.size() >= RawLabel::maxElements) return std::nullopt;

        switch (command) {
        case 'q':
            label.widthDots = parseIntOrDefault(params, label.widthDots);
            break;
        case 'Q':
            // "Q1200,24" sets the height to 1200; the second field is not read. A value that
            // cannot be parsed keeps the height held so far.
            label.heightDots = parseIntOrDefault(labelField(splitLabelArguments(params), 1), label.heightDots);
            break;
        case 'A': {
            const auto f = splitLabelArguments(params);
            if (f.size() < 8) break;
            const std::int64_t multiplier = std::max<std::int64_t>(parseIntOrDefault(labelField(f, 6), 1), 1);
            // A50,100,0,3,1,2,N,"Hi" places the text at 50,100 with font 3 (20 dots) times field 6
            // (2), so 40 dots high. Fields 5 and 7 are not used. The multiplication saturates, so
            // a huge multiplier cannot overflow.
            label.elements.emplace_back(RawLabel::TextElement{
                parseIntOrDefault(labelField(f, 1), 0), parseIntOrDefault(labelField(f, 2), 0), labelFieldsFrom(f, 8),
                saturatingMultiply(eplFontHeight(parseIntOrDefault(labelField(f, 4), 2)), multiplier),
                rotationDegrees(labelField(f, 3))});
            break;
        }
        case 'B':
        case 'b': {
            const auto f = splitLabelArguments(params);
            if (f.size() < 9) break;
            // The values stand in the element's order, not the line's: field 7 (the height, 100 by
            // default) comes before field 5 (the bar width, at least 1) and field 3 (the
            // rotation). Field 6 is not used.
            label.elements.emplace_back(RawLabel::BarcodeElement{
                parseIntOrDefault(labelField(f, 1), 0), parseIntOrDefault(labelField(f, 2), 0), eplBarcodeSymbology(labelField(f, 4)),
                labelFieldsFrom(f, 9), parseIntOrDefault(labelField(f, 7), 100),
                std::max<std::int64_t>(parseIntOrDefault(labelField(f, 5), 2), 1), rotationDegrees(labelField(f, 3)),
                humanReadableFlag(labelField(f, 8))});
            break;
        }
        case 'L': {
            // Of the L commands only LO is drawn. Both letters are cut off before splitting, so
            // "LO10,20,300,4" gives the fields 10, 20, 300 and 4.
            if (line.size() < 2 || (line[1] != 'O' && line[1] != 'o')) break;
            const auto f = splitLabelArguments(line.substr(2));
            if (f.size() < 4) break;
            label.elements.emplace_back(RawLabel::FillElement{
                parseIntOrDefault(labelField(f, 1), 0), parseIntOrDefault(labelField(f, 2), 0),
                parseIntOrDefault(labelField(f, 3), 0), parseIntOrDefault(labelField(f, 4), 0)});
            break;
        }
        // Reading goes on after P, so later elements join the same label and a later P replaces
        // the count; a count below 1 becomes 1.
        case 'P':
            // "P2,1" asks for two labels (the second field is the copies of each).
            label.quantity = std::max<std::int64_t>(parseIntOrDefault(labelField(splitLabelArguments(params), 1), 1), 1);
            break;
        default:
            break;
        }
    }
    if (label.elements.empty()) return std::nullopt;
    return label;
}

} // namespace brevanto::server
