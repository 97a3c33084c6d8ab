#include "BrevantoPrinting/generators/PCXImage.h"

#include <algorithm>

namespace brevanto::printing {

namespace {

void put16(std::uint8_t* at, std::int64_t v) {
    at[0] = static_cast<std::uint8_t>(v & 0xFF);
    at[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// One row of `line` bytes, run-length encoded: runs of up to 63 equal bytes;
// a run of two or more, or a lone byte that would read as a count (0xC0 and
// above), is written as 0xC0 + length and the byte.
void encodeRow(std::vector<std::uint8_t>& out, const std::uint8_t* line, std::size_t length) {
    for (std::size_t i = 0; i < length;) {
        const std::uint8_t b = line[i];
        std::size_t run = 1;
        while (run < 63 && i + run < length && line[i + run] == b) ++run;
        if (run > 1 || b >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 + run));
        out.push_back(b);
        i += run;
    }
}

} // namespace

std::optional<std::vector<std::uint8_t>> encodePCX(std::int64_t width, std::int64_t height,
                                                   std::span<const std::uint8_t> bitmap) {
    const std::int64_t w = std::max<std::int64_t>(width, 1);
    const std::int64_t h = std::max<std::int64_t>(height, 1);
    if (w > 65536 || h > 65536) return std::nullopt;
    const std::int64_t rowBytes = (w + 7) / 8;
    const std::int64_t lineBytes = rowBytes + rowBytes % 2;

    std::vector<std::uint8_t> out(128, 0);
    out[0] = 0x0A;
    out[1] = 0x05;
    out[2] = 0x01;
    out[3] = 0x01;
    put16(&out[8], w - 1);
    put16(&out[10], h - 1);
    put16(&out[12], 203);
    put16(&out[14], 203);
    std::fill(out.begin() + 19, out.begin() + 22, 0xFF);
    out[65] = 1;
    put16(&out[66], lineBytes);
    put16(&out[68], 1);
    // Runs of 63 make a row at worst a little over its length; blank rows far less.
    out.reserve(128 + static_cast<std::size_t>(h) * static_cast<std::size_t>(lineBytes) * 9 / 8);

    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes), 0xFF);
    const auto stride = static_cast<std::size_t>(rowBytes);
    for (std::int64_t y = 0; y < h; ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * stride;
        for (std::size_t i = 0; i < stride; ++i)
            line[i] = start + i < bitmap.size() ? static_cast<std::uint8_t>(~bitmap[start + i]) : 0xFF;
        encodeRow(out, line.data(), line.size());
    }
    return out;
}

} // namespace brevanto::printing
