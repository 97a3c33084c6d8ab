/*
 * Turns a TSPL program into one label in a single pass over its lines. Each line is split into an
 * upper-cased keyword and its parameters; SIZE and PRINT set properties of the label, while the
 * drawing keywords append elements in program order. Commands with too few fields are skipped, and
 * numbers that cannot be read take defaults, so one bad line does not lose the rest. Only an empty
 * result or too many elements makes the whole parse fail.
 */
#include "BrevantoPrintServer/conversion/TSPLInterpreter.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace brevanto::server {

namespace {

using Kind = RawLabel::Barcode::Kind;

// Lowers SIZE parameters before parseTSPLDimension looks for their units.
std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

// Gathers the digits and points of the value into one number, then picks the unit by searching the
// value itself. At 203 dpi, "100 mm" is 100 / 25.4 * 203 = 799.2, so 799 dots, and a bare "4" is 4
// inches, so 812.
std::optional<std::int64_t> parseTSPLDimension(std::string_view value, std::int64_t resolution) {
    value = trimSpacesAndTabs(value);
    std::string number;
    for (char c : value)
        if ((c >= '0' && c <= '9') || c == '.') number += c;
    double amount = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), amount,
                                           std::chars_format::fixed);
    // The number must be used up to its end: "1.2.3" stops at the second point and gives none.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    // Units match in lower case only; "MM" would fall through and count as inches.
    if (value.find("mm") != std::string_view::npos) return roundedToInt64(amount / 25.4 * double(resolution));
    if (value.find("dot") != std::string_view::npos) return truncatedToInt64(amount);
    return truncatedToInt64(amount * double(resolution));
}

std::int64_t tsplFontHeight(std::string_view fontName) {
    static constexpr std::pair<std::string_view, std::int64_t> heights[] = {
        {"1", 12}, {"2", 16}, {"3", 20}, {"4", 24}, {"5", 32}, {"6", 40}, {"7", 48}, {"8", 56}};
    for (const auto& [name, height] : heights)
        if (fontName == name) return height;
    return 24;
}

// Names match in either case. An unknown one keeps its original spelling beside Kind::other, so
// the label still records what was asked for.
RawLabel::Barcode tsplBarcodeSymbology(std::string_view codeType) {
    const std::string u = asciiUppercased(codeType);
    Kind kind = Kind::other;
    if (u == "128" || u == "128M" || u == "EAN128") kind = Kind::code128;
    else if (u == "39" || u == "39C") kind = Kind::code39;
    else if (u == "93") kind = Kind::code93;
    else if (u == "EAN13") kind = Kind::ean13;
    else if (u == "EAN8") kind = Kind::ean8;
    else if (u == "UPCA" || u == "UPC-A") kind = Kind::upca;
    else if (u == "UPCE" || u == "UPC-E") kind = Kind::upce;
    else if (u == "ITF" || u == "ITF14" || u == "25" || u == "I25") kind = Kind::interleaved2of5;
    else if (u == "CODA") kind = Kind::codabar;
    if (kind != Kind::other) return {kind, {}};
    return {Kind::other, std::string(codeType)};
}

std::optional<RawLabel> parseTSPL(std::string_view text, std::int64_t dpiX, std::int64_t dpiY) {
    RawLabel label = startingLabel(dpiX, dpiY);

    for (std::string_view rawLine : splitLabelLines(text)) {
        const std::string_view line = trimSpacesAndTabs(rawLine);
        if (line.empty()) continue;
        const std::size_t space = line.find(' ');
        const std::string keyword = asciiUppercased(line.substr(0, space));
        // Cutting by the keyword's size relies on upper-casing leaving its length unchanged.
        const std::string_view params =
            space == std::string_view::npos ? std::string_view() : trimSpacesAndTabs(line.substr(keyword.size()));
        // Checked before the arguments are read: once the label is full, a further drawing command
        // rejects it whole instead of leaving a label with elements missing.
        if (label.elements.size() >= RawLabel::maxElements &&
            (keyword == "TEXT" || keyword == "BARCODE" || keyword == "QRCODE" || keyword == "BAR" || keyword == "BOX"))
            return std::nullopt;

        if (keyword == "SIZE") {
            std::vector<std::string> pieces;
            std::string lower = asciiLowercased(params);
            std::size_t start = 0;
            // Runs one step past the last character so that the end of the text closes the final
            // piece as a comma would. Empty pieces are left out.
            for (std::size_t i = 0; i <= lower.size(); ++i) {
                if (i < lower.size() && lower[i] != ',') continue;
                if (i > start) pieces.push_back(lower.substr(start, i - start));
                start = i + 1;
            }
            if (!pieces.empty())
                if (auto w = parseTSPLDimension(pieces[0], dpiX)) label.widthDots = *w;
            if (pieces.size() >= 2)
                if (auto h = parseTSPLDimension(pieces[1], dpiY)) label.heightDots = *h;
        } else if (keyword == "TEXT") {
            const auto f = splitLabelArguments(params);
            // Fields count from 1, and the content starts at the seventh, so fewer than seven
            // means there is no text to place.
            if (f.size() < 7) continue;
            const std::int64_t multiplier = std::max<std::int64_t>(parseIntOrDefault(labelField(f, 6), 1), 1);
            // The height is the font's own times field 6: font 3 with multiplier 2 gives 20 * 2 =
            // 40 dots. The multiplication saturates, so a huge multiplier cannot overflow.
            label.elements.emplace_back(RawLabel::TextElement{
                parseIntOrDefault(labelField(f, 1), 0), parseIntOrDefault(labelField(f, 2), 0), labelFieldsFrom(f, 7),
                saturatingMultiply(tsplFontHeight(labelField(f, 3)), multiplier), parseIntOrDefault(labelField(f, 4), 0)});
        } else if (keyword == "BARCODE") {
            const auto f = splitLabelArguments(params);
            if (f.size() < 9) continue;
            // The element's order differs from the command's: height is field 4, module width
            // field 7, rotation field 6, and field 5 switches the readable line on unless it is 0.
            // The module width is kept at 1 or more.
            label.elements.emplace_back(RawLabel::BarcodeElement{
                parseIntOrDefault(labelField(f, 1), 0), parseIntOrDefault(labelField(f, 2), 0), tsplBarcodeSymbology(labelField(f, 3)),
                labelFieldsFrom(f, 9), parseIntOrDefault(labelField(f, 4), 100),
                std::max<std::int64_t>(parseIntOrDefault(labelField(f, 7), 2), 1), parseIntOrDefault(labelField(f, 6), 0),
                parseIntOrDefault(labelField(f, 5), 1) != 0});
        } else if (keyword == "QRCODE") {
            const auto f = splitLabelArguments(params);
            if (f.size() < 7) continue;
            // Height is passed as 0 and the readable line is off; the cell size from field 4 takes
            // the place of the module width.
            label.elements.emplace_back(RawLabel::BarcodeElement{
                parseIntOrDefault(labelField(f, 1), 0), parseIntOrDefault(labelField(f, 2), 0), RawLabel::Barcode{Kind::qr, {}},
                labelFieldsFrom(f, 7), 0, std::max<std::int64_t>(parseIntOrDefault(labelField(f, 4), 4), 1),
                parseIntOrDefault(labelField(f, 6), 0), false});
        } else if (keyword == "BAR") {
            const auto f = splitLabelArguments(params);
            if (f.size() < 4) continue;
            label.elements.emplace_back(RawLabel::FillElement{
                parseIntOrDefault(labelField(f, 1), 0), parseIntOrDefault(labelField(f, 2), 0),
                parseIntOrDefault(labelField(f, 3), 0), parseIntOrDefault(labelField(f, 4), 0)});
        } else if (keyword == "BOX") {
            const auto f = splitLabelArguments(params);
            if (f.size() < 5) continue;
            const std::int64_t x = parseIntOrDefault(labelField(f, 1), 0);
            const std::int64_t y = parseIntOrDefault(labelField(f, 2), 0);
            const std::int64_t x2 = parseIntOrDefault(labelField(f, 3), 0);
            const std::int64_t y2 = parseIntOrDefault(labelField(f, 4), 0);
            // The command gives two corners, the element a position and a size: 10,10,210,110,3
            // becomes 200 by 100 with a line of 3. Reversed or equal corners give a side of 1.
            label.elements.emplace_back(RawLabel::BoxElement{
                x, y, std::max<std::int64_t>(saturatingSubtract(x2, x), 1),
                std::max<std::int64_t>(saturatingSubtract(y2, y), 1),
                std::max<std::int64_t>(parseIntOrDefault(labelField(f, 5), 1), 1)});
        } else if (keyword == "PRINT") {
            const auto f = splitLabelArguments(params);
            // A later PRINT replaces the quantity of an earlier one, and a missing, zero or
            // negative count becomes 1.
            label.quantity = std::max<std::int64_t>(parseIntOrDefault(labelField(f, 1), 1), 1);
        }
    }
    if (label.elements.empty()) return std::nullopt;
    return label;
}

} // namespace brevanto::server
