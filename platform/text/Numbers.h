#pragma once
// Numbers for printer commands and files. The C locale is never consulted: an
// application that sets a German locale must still send "101.6", never "101,6".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevanto::numbers {

std::string toString(std::int64_t v);
std::string toString(std::uint64_t v);
inline std::string toString(int v) { return toString(static_cast<std::int64_t>(v)); }
inline std::string toString(long long v) { return toString(static_cast<std::int64_t>(v)); }
inline std::string toString(unsigned v) { return toString(static_cast<std::uint64_t>(v)); }

// Shortest text that reads back to the same double ("0.1", "101.6", "3").
std::string toString(double v);
// Fixed number of decimals, rounded half away from zero ("101.60" for 2).
std::string toFixed(double v, int decimals);
// Fixed decimals with trailing zeros (and a trailing point) removed.
std::string toTrimmed(double v, int maxDecimals);

// Whole-text parses; nullopt when anything but the number is present.
std::optional<std::int64_t> parseInt(std::string_view s);
std::optional<double> parseDouble(std::string_view s);

} // namespace brevanto::numbers
