#include "BrevantoPrinting/core/CommandBytes.h"

#include <charconv>

namespace brevanto::printing {

char* writeHex(char* out, std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::uint8_t b : bytes) {
        *out++ = digits[b >> 4];
        *out++ = digits[b & 0x0F];
    }
    return out;
}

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
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return text(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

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

} // namespace brevanto::printing
