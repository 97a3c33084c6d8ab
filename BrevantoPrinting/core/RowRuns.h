#pragma once
// The runs of equal dots along one packed page row, for the languages that
// send rows as run lengths. Whole white or black bytes are stepped over at
// once, so a label's long blank stretches cost a byte compare per 8 dots.
#include <bit>
#include <cstdint>

namespace brevanto::printing {

namespace detail {

// The first dot at or after `x` (below `width`) that is not `black`, or width.
inline std::int64_t runEnd(const std::uint8_t* row, std::int64_t x, std::int64_t width, bool black) {
    const std::uint8_t same = black ? 0xFF : 0x00;
    std::int64_t i = x / 8;
    // Dots of the first byte before x count as the run's own.
    std::uint8_t differing = static_cast<std::uint8_t>((row[i] ^ same) & (0xFFu >> (x % 8)));
    const std::int64_t lastByte = (width - 1) / 8;
    while (differing == 0 && i < lastByte) differing = static_cast<std::uint8_t>(row[++i] ^ same);
    if (differing == 0) return width;
    const std::int64_t end = i * 8 + std::countl_zero(differing);
    return end < width ? end : width;
}

} // namespace detail

// Calls f(black, length) for each maximal run of equal dots among the row's
// first `width` dots, left to right; the bits after the last dot are not read
// as dots. Nothing for a width below 1.
template <class F>
void forEachRun(const std::uint8_t* row, std::int64_t width, F&& f) {
    for (std::int64_t x = 0; x < width;) {
        const bool black = ((row[x / 8] >> (7 - x % 8)) & 1u) != 0;
        const std::int64_t end = detail::runEnd(row, x, width, black);
        f(black, end - x);
        x = end;
    }
}

} // namespace brevanto::printing
