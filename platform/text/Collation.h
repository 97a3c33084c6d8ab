#pragma once
// The order a file browser lists names in, and the equality that Unicode
// calls canonical equivalence. All texts are UTF-8.
#include <string_view>

namespace brevanto::text {

// Compares like a file browser: letters without regard to case, full-width
// and half-width forms alike, runs of digits by their numeric value
// ("QL-800" before "QL-1100"), accents significant, by the collation rules of
// the current locale. Texts that differ only in what those rules ignore still
// get a fixed order (by their bytes), so only equal texts compare as 0.
// Negative when `a` comes first, positive when `b` does.
int localizedStandardCompare(std::string_view a, std::string_view b);

struct LocalizedStandardLess {
    bool operator()(std::string_view a, std::string_view b) const { return localizedStandardCompare(a, b) < 0; }
};

// True when the texts are the same after canonical (NFC) normalisation: "é"
// as one code point equals "e" followed by U+0301. Plain ASCII texts are
// compared byte for byte without normalising.
bool canonicallyEqual(std::string_view a, std::string_view b);

} // namespace brevanto::text
