/*
 * Converts numbers to text and back with std::to_chars and std::from_chars, which ignore the
 * locale. toTrimmed builds on toFixed and only removes characters from its result, so both round
 * alike.
 */
#include "platform/text/Numbers.h"

#include <charconv>
#include <cmath>

namespace brevanto::numbers {

std::string toString(std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string toString(std::uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string toString(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string toFixed(double v, int decimals) {
    if (decimals < 0) decimals = 0;
    if (std::isfinite(v)) {
        // to_chars rounds half to even on the binary value; printers want the
        // familiar half-away-from-zero on the decimal value.
        double scale = std::pow(10.0, decimals);
        double scaled = v * scale;
        // For 0.125 and 2 decimals, 12.5 rounds to 13 and gives "0.13", where to_chars alone would
        // pick the even "0.12". Larger scaled values go to to_chars as they are.
        if (std::fabs(scaled) < 9e15) v = std::round(scaled) / scale;
    }
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    // A small negative value can round to zero and keep its sign: -0.001 with 2 decimals would
    // read "-0.00". The sign goes only when nothing but zeros and the point follow it.
    if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

std::string toTrimmed(double v, int maxDecimals) {
    std::string s = toFixed(v, maxDecimals);
    // Without this test a whole number would lose real zeros, turning "100" into "1".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

std::optional<std::int64_t> parseInt(std::string_view s) {
    std::int64_t v = 0;
    // from_chars does not accept a leading plus sign, so it is taken off first.
    if (s.starts_with('+')) s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

std::optional<double> parseDouble(std::string_view s) {
    double v = 0;
    if (s.starts_with('+')) s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Requiring the end of the text refuses "12mm", which from_chars would otherwise read as 12.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

} // namespace brevanto::numbers
