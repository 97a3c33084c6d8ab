#include "BrevantoPrinting/escapes/CommandEscapes.h"

#include "platform/text/Unicode.h"

namespace brevanto::printing::CommandEscapes {

namespace {

// Single-byte escapes; the character after the backslash must be exactly
// this one character (so "\n" followed by a combining mark is not "\n").
std::optional<std::uint8_t> simpleEscape(std::string_view c) {
    if (c.size() != 1) return std::nullopt;
    switch (c[0]) {
    case '\\': return 0x5C;
    case 'n': return 0x0A;
    case 'r': return 0x0D;
    case 't': return 0x09;
    case 'e': return 0x1B;
    case '0': return 0x00;
    default: return std::nullopt;
    }
}

void append(std::vector<std::uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

} // namespace

std::vector<std::uint8_t> unescape(std::string_view text) {
    // Walk user-perceived characters, not bytes or code points: a backslash
    // carrying a combining mark is a different character and no escape.
    const auto chars = brevanto::text::graphemeClusters(text);
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < chars.size()) {
        if (chars[i] != "\\" || i + 1 == chars.size()) {
            append(out, chars[i]);
            i += 1;
            continue;
        }
        const std::string_view next = chars[i + 1];
        if (auto b = simpleEscape(next)) {
            out.push_back(*b);
            i += 2;
            continue;
        }
        if ((next == "x" || next == "X") && i + 3 < chars.size()) {
            const auto hi = brevanto::text::hexDigitValue(chars[i + 2]);
            const auto lo = brevanto::text::hexDigitValue(chars[i + 3]);
            if (hi && lo) {
                out.push_back(static_cast<std::uint8_t>(*hi * 16 + *lo));
                i += 4;
                continue;
            }
        }
        // Unknown or incomplete: keep the backslash and let the next
        // character be read on its own.
        out.push_back(0x5C);
        i += 1;
    }
    return out;
}

} // namespace brevanto::printing::CommandEscapes
