/*
 * Encodes by packing three bytes into a 24-bit number and cutting it into four 6-bit indexes;
 * decoding packs four characters back into 24 bits and cuts out the bytes. base64Lines encodes
 * everything first and then cuts the text, so line length need not be a multiple of four.
 */
#include "platform/text/Base64.h"

namespace brevanto::text {

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Without the unsigned char casts a byte from 0x80 up could turn negative and spill ones
        // over its neighbours. "Man" packs to 0x4D616E, indexes 19, 22, 5 and 46, so "TWFu".
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // The missing bytes count as zero: "M" alone gives "TQ==", "Ma" gives "TWE=".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += rest == 2 ? alphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64Lines(std::string_view bytes, std::size_t lineLength) {
    const std::string flat = base64(bytes);
    // A length of 0 means one single line. It stays 0 only for empty input, where the loop does
    // not run and the check below avoids a division by zero.
    if (lineLength == 0) lineLength = flat.size();
    std::string out;
    out.reserve(flat.size() + flat.size() / (lineLength ? lineLength : 1) * 2 + 2);
    for (std::size_t i = 0; i < flat.size(); i += lineLength) {
        out.append(flat, i, lineLength);
        out += "\r\n";
    }
    return out;
}

std::optional<std::string> base64Decoded(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int fill = 0;
        // Fill is recognised only here; a "=" anywhere else reaches value() and gives none.
        if (last && text[i + 3] == '=') fill = text[i + 2] == '=' ? 2 : 1;
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int d = 0;
            if (k < 4 - static_cast<std::size_t>(fill)) {
                d = value(text[i + k]);
                if (d < 0) return std::nullopt;
            }
            v = v << 6 | static_cast<unsigned>(d);
        }
        // The bits that yield no byte must be zero, so each byte string has one accepted spelling:
        // "TQ==" packs to 0x4D0000 and passes, "TR==" packs to 0x4D1000 and is refused.
        if (fill == 2 && (v & 0xFFFF) != 0) return std::nullopt;
        if (fill == 1 && (v & 0xFF) != 0) return std::nullopt;
        out += static_cast<char>(v >> 16 & 0xFF);
        if (fill < 2) out += static_cast<char>(v >> 8 & 0xFF);
        if (fill < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

} // namespace brevanto::text
