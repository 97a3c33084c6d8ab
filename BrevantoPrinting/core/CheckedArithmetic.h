#pragma once
// Arithmetic on sizes taken from pages and settings, for the numbers that go
// into command fields. Pages and settings come from outside (a PDF's page
// size, a hand-edited printers.json), so a result that does not fit is
// reported instead of wrapping into a wrong but plausible number; the
// generator then refuses the job with a clear error.
#include <cmath>
#include <cstdint>
#include <optional>

namespace brevanto::printing::checked {

inline std::optional<std::int64_t> add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

inline std::optional<std::int64_t> multiply(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

// v rounded to the nearest integer, halves away from zero; none for a value
// that is not finite or lies outside the 64-bit range.
inline std::optional<std::int64_t> rounded(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double r = std::round(v);
    // 2^63 is exactly representable; every double below it converts safely.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(r);
}

// A length in dots as a whole number of other units (254 for tenths of a
// millimetre, 25.4 for millimetres): dots ÷ dpi × unitsPerInch, rounded with
// halves away from zero. dpi must be at least 1.
inline std::optional<std::int64_t> dotsToUnits(std::int64_t dots, std::int64_t dpi, double unitsPerInch) {
    return rounded(static_cast<double>(dots) / static_cast<double>(dpi) * unitsPerInch);
}

} // namespace brevanto::printing::checked
