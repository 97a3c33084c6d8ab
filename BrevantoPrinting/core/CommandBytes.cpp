/*
 * Builds printer commands in one growing byte buffer. Each append method adds at the end and
 * returns the object, so calls can be chained in the order the printer reads them. Numbers go
 * through std::to_chars, which ignores the locale, so no decimal comma can slip into a command.
 */
#include "BrevantoPrinting/core/CommandBytes.h"

#include <charconv>

namespace brevanto::printing {

// Writes two characters a byte and no terminating zero; `out` must have room for both. The
// returned pointer is just past the last one, so writing can go on from there.
char* writeHex(char* out, std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::uint8_t b : bytes) {
        *out++ = digits[b >> 4];
        *out++ = digits[b & 0x0F];
    }
    return out;
}

// An estimate to avoid repeated growth. One that is too low costs time, not correctness, as the
// append methods still grow the buffer.
void CommandBytes::reserveFor(std::span<const PrintRun> runs, std::size_t perRun, std::size_t perDataByte) {
    std::size_t total = bytes_.size();
    for (const PrintRun& run : runs) total += run.image.bitmap.size() * perDataByte + perRun;
    bytes_.reserve(total);
}

CommandBytes& CommandBytes::text(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
}

CommandBytes& CommandBytes::byte(std::uint8_t b) {
    bytes_.push_back(b);
    return *this;
}

CommandBytes& CommandBytes::number(std::int64_t v) {
    // The longest 64-bit value takes 20 characters, sign included.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return text(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// The zeros go between sign and digits: -5 at width 4 gives -005. A number longer than the width
// is written in full, not cut.
CommandBytes& CommandBytes::padded(std::int64_t v, int digits) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    if (s.front() == '-') {
        byte('-');
        s.remove_prefix(1);
        --digits; // the sign counts towards the width, as with printf
    }
    for (int i = static_cast<int>(s.size()); i < digits; ++i) byte('0');
    return text(s);
}

// A negative number of decimals counts as 0.
CommandBytes& CommandBytes::fixed(double v, int decimals) {
    // std::to_chars with a precision rounds exactly as printf does in the
    // "C" locale; 400 characters hold any double written in full.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    return text(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

CommandBytes& CommandBytes::raw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

CommandBytes& CommandBytes::complemented(std::span<const std::uint8_t> bytes) {
    const std::size_t start = bytes_.size();
    bytes_.resize(start + bytes.size());
    // Taken after the resize, which may move the buffer.
    std::uint8_t* p = bytes_.data() + start;
    for (std::uint8_t b : bytes) *p++ = static_cast<std::uint8_t>(~b);
    return *this;
}

CommandBytes& CommandBytes::hex(std::span<const std::uint8_t> bytes) {
    const std::size_t start = bytes_.size();
    bytes_.resize(start + bytes.size() * 2);
    writeHex(reinterpret_cast<char*>(bytes_.data() + start), bytes);
    return *this;
}

CommandBytes& CommandBytes::base64(std::span<const std::uint8_t> bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t start = bytes_.size();
    // Rounds up to whole groups of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    bytes_.resize(start + (bytes.size() + 2) / 3 * 4);
    std::uint8_t* p = bytes_.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        *p++ = static_cast<std::uint8_t>(alphabet[v >> 18]);
        *p++ = static_cast<std::uint8_t>(alphabet[(v >> 12) & 63]);
        *p++ = static_cast<std::uint8_t>(alphabet[(v >> 6) & 63]);
        *p++ = static_cast<std::uint8_t>(alphabet[v & 63]);
    }
    // One or two bytes are left over. A single 0x4D gives the values 19 and 16, so "TQ" and two
    // padding signs; two bytes give three characters and one sign.
    if (const std::size_t left = bytes.size() - i; left > 0) {
        // The second byte is read only when it exists; otherwise its bits are zero.
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | (left == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0u);
        *p++ = static_cast<std::uint8_t>(alphabet[v >> 18]);
        *p++ = static_cast<std::uint8_t>(alphabet[(v >> 12) & 63]);
        *p++ = left == 2 ? static_cast<std::uint8_t>(alphabet[(v >> 6) & 63]) : '=';
        *p++ = '=';
    }
    return *this;
}

} // namespace brevanto::printing
