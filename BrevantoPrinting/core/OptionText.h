#pragma once
// Option texts that a language compares without regard to case.
#include <string_view>

namespace brevanto::printing {

// Whether `value` lower-cased is `lower` (lower-case ASCII without a "k").
// Folding ASCII letters is then enough: of all other characters only the
// Kelvin sign lower-cases to an ASCII letter, and that letter is "k".
inline bool equalsLowercased(std::string_view value, std::string_view lower) {
    if (value.size() != lower.size()) return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i] >= 'A' && value[i] <= 'Z' ? static_cast<char>(value[i] + 32) : value[i];
        if (c != lower[i]) return false;
    }
    return true;
}

} // namespace brevanto::printing
