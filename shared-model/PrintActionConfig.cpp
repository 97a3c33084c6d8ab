/*
 * Stores print actions and converts the numbers in their parameters to and from text. Both readers
 * turn away a doubled sign before the general parser sees the text, and the writer gives finite
 * values a form that the decimal reader takes back.
 */
#include "shared-model/PrintActionConfig.h"

#include <charconv>
#include <cmath>

#include "platform/text/Numbers.h"

namespace brevanto::model {

std::optional<PrintActionConfig> PrintActionConfig::fromJSON(const Json& v) {
    return coding::decodeTolerant<PrintActionConfig>(v);
}
Json PrintActionConfig::toJSON() const { return coding::encodeRecord(*this); }
std::size_t PrintActionConfig::hash() const { return coding::hashRecord(*this); }

namespace {

// One sign at most: "+-1" is no number.
bool hasDoubleSign(std::string_view text) {
    return text.starts_with('+') && text.size() > 1 && (text[1] == '-' || text[1] == '+');
}

} // namespace

std::optional<double> actionNumber(std::string_view text) {
    if (hasDoubleSign(text)) return std::nullopt;
    auto value = numbers::parseDouble(text);
    // "nan" and "inf" read as numbers but place nothing anywhere.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<std::int64_t> actionInteger(std::string_view text) {
    if (hasDoubleSign(text)) return std::nullopt;
    return numbers::parseInt(text);
}

// A non-finite value is still written as text, which actionNumber then refuses, so the reader's
// default applies.
std::string actionNumberText(double value) {
    if (!std::isfinite(value)) return numbers::toString(value);
    const double magnitude = std::fabs(value);
    // Zero is kept out of the small range, so it is written "0.0" and not with an exponent.
    const bool exponent = magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16);
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back exactly. Fixed form is
    // used only below 1e16, so 64 characters are enough.
    auto r = std::to_chars(buf, buf + sizeof buf, value,
                           exponent ? std::chars_format::scientific : std::chars_format::fixed);
    std::string text(buf, r.ptr);
    if (!exponent && text.find('.') == std::string::npos) text += ".0";
    return text;
}

} // namespace brevanto::model
