/*
 * Decodes UTF-8 strictly, one code point per call, and validates whole strings by running that
 * decoder to their end.
 */
#include "BrevantoPrintServer/delivery/Utf8.h"

namespace brevanto::server::utf8 {

// The caller keeps i below s.size(), since the first byte is read without a check.
char32_t next(std::string_view s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // C0 and C1 could start only overlong forms, and F5 upwards would pass U+10FFFF, so they count
    // as invalid.
    std::size_t extra = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
    if (extra == 0 || i + extra >= s.size()) {
        ++i;
        return invalid;
    }
    char32_t cp = c & (extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07);
    for (std::size_t k = 1; k <= extra; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return invalid;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return invalid;
    }
    i += extra + 1;
    return cp;
}

bool isValid(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t before = i;
        char32_t cp = next(s, i);
        // A literal U+FFFD is three bytes; an invalid sequence advances by one.
        if (cp == invalid && i - before == 1) return false;
    }
    return true;
}

} // namespace brevanto::server::utf8
