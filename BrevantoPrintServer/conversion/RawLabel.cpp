/*
 * Supplies overflow-proof arithmetic, command-text splitting and number parsing for label
 * programs, and rescales a finished label to another resolution. Bad input raises no error here:
 * overflow stops at the 64-bit ends, and unreadable numbers or absent fields give a default or an
 * empty text. Line splitting, trimming and field lookup return views into the caller's storage,
 * which must outlive them. The functions share no state, and scaled() returns a new label built
 * through roundedToInt64, leaving the original as it was.
 */
#include "BrevantoPrintServer/conversion/RawLabel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace brevanto::server {

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

} // namespace

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    // An addition overflows only when both operands have the same sign, so the sign of b alone
    // tells which end was passed.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? int64Max : int64Min;
    return r;
}

std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    // Subtracting a negative number can only overflow upward, which also covers b = int64Min, a
    // value that has no positive counterpart.
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? int64Max : int64Min;
    return r;
}

std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    // Neither factor is zero when a product overflows, so differing signs mean a result below the
    // range and equal signs one above it.
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? int64Min : int64Max;
    return r;
}

std::int64_t roundedToInt64(double value) {
    // NaN compares false with everything, so it would slip past the range checks below into a cast
    // whose result is undefined.
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; anything at or beyond it stops there.
    if (value >= 9223372036854775808.0) return int64Max;
    if (value <= -9223372036854775808.0) return int64Min;
    const double r = std::round(value);
    if (r >= 9223372036854775808.0) return int64Max;
    return static_cast<std::int64_t>(r);
}

std::int64_t truncatedToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return int64Max;
    if (value <= -9223372036854775808.0) return int64Min;
    return static_cast<std::int64_t>(value);
}

RawLabel RawLabel::scaled(std::int64_t toDpiX, std::int64_t toDpiY) const {
    // Raising both resolutions to at least 1 keeps the scale positive and the division defined.
    // From 203 to 300 dpi the scale is about 1.478, so x = 100 becomes 148.
    const double sx = double(toDpiX > 0 ? toDpiX : 1) / double(std::max<std::int64_t>(dpiX, 1));
    const double sy = double(toDpiY > 0 ? toDpiY : 1) / double(std::max<std::int64_t>(dpiY, 1));
    if (std::abs(sx - 1) < 0.0001 && std::abs(sy - 1) < 0.0001) return *this;

    auto X = [&](std::int64_t v) { return roundedToInt64(double(v) * sx); };
    auto Y = [&](std::int64_t v) { return roundedToInt64(double(v) * sy); };
    RawLabel out;
    out.widthDots = X(widthDots);
    out.heightDots = Y(heightDots);
    out.dpiX = toDpiX;
    out.dpiY = toDpiY;
    out.quantity = quantity;
    out.elements.reserve(elements.size());
    for (const Element& element : elements) {
        std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                // Copying the whole element first carries over what has no length in dots, such as
                // strings, symbology and rotation; only the measures are then replaced.
                T s = e;
                s.x = X(e.x);
                s.y = Y(e.y);
                if constexpr (std::is_same_v<T, TextElement>) {
                    s.height = Y(e.height);
                } else if constexpr (std::is_same_v<T, BarcodeElement>) {
                    s.height = Y(e.height);
                    // A narrow bar must not round away: from 600 to 203 dpi a module of 1 scales
                    // to 0.34, which rounds to 0 and is raised to 1.
                    s.module = std::max<std::int64_t>(X(e.module), 1);
                } else if constexpr (std::is_same_v<T, FillElement>) {
                    s.width = X(e.width);
                    s.height = Y(e.height);
                } else {
                    s.width = X(e.width);
                    s.height = Y(e.height);
                    s.thickness = std::max<std::int64_t>(X(e.thickness), 1);
                }
                out.elements.emplace_back(std::move(s));
            },
            element);
    }
    return out;
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A quote toggles the quoted state wherever it stands, so a,"b,c", d gives the fields a / b,c / d.
// An unclosed quote takes all later commas into its field, and a trailing comma adds an empty last
// field. Trimming follows the removal of quotes, so it also reaches spaces just inside them.
std::vector<std::string> splitLabelArguments(std::string_view text) {
    std::vector<std::string> fields;
    std::string current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back(trimSpacesAndTabs(current));
            current.clear();
        } else {
            current += c;
        }
    }
    fields.emplace_back(trimSpacesAndTabs(current));
    return fields;
}

std::string_view labelField(const std::vector<std::string>& fields, std::size_t number) {
    return number >= 1 && number <= fields.size() ? std::string_view(fields[number - 1]) : std::string_view();
}

// Counts from 1 like labelField, so `from` must be at least 1; beyond the last field the result is
// empty. Spaces trimmed around the commas are not restored.
std::string labelFieldsFrom(const std::vector<std::string>& fields, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i <= fields.size(); ++i) {
        if (i > from) out += ',';
        out += fields[i - 1];
    }
    return out;
}

RawLabel startingLabel(std::int64_t dpiX, std::int64_t dpiY) {
    RawLabel label;
    // At 203 dpi this gives 812 × 1218 dots; the lower bounds take over below 100 dpi, and also
    // for a zero or negative resolution.
    label.widthDots = std::max<std::int64_t>(saturatingMultiply(4, dpiX), 400);
    label.heightDots = std::max<std::int64_t>(saturatingMultiply(6, dpiY), 600);
    label.dpiX = dpiX;
    label.dpiY = dpiY;
    return label;
}

std::int64_t parseIntOrDefault(std::string_view text, std::int64_t defaultValue) {
    text = trimSpacesAndTabs(text);
    if (text.empty()) return defaultValue;
    std::string_view digits = text;
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty()) return defaultValue;
    // from_chars stops at the first character it cannot use, so checking every digit beforehand
    // makes "12.5" give the default at once. It also rejects a second sign, as in "+-5".
    for (char c : digits)
        if (c < '0' || c > '9') return defaultValue;
    // from_chars takes a minus but not a plus.
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return defaultValue;
    return value;
}

std::vector<std::string_view> splitLabelLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // Running one step past the last character lets a final line without a line ending be added by
    // the same code.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
        if (i > start) lines.push_back(text.substr(start, i - start));
        if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return lines;
}

std::string asciiUppercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace brevanto::server
