#pragma once
// The bytes of one command-language job, written piece by piece.
//
// Every generator builds its job with this, so the rules printers depend on
// hold in one place: numbers are written without the C locale (an app that
// runs under a German or French locale must still send "101.6", never
// "101,6"), the printf-style forms the command languages are documented in
// ("%04d", "%.1f", "%02X") come out exactly as the C library would write them
// in the "C" locale, and bitmap data goes in raw, complemented or as hex
// without a detour through text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "BrevantoPrinting/core/PrintImage.h"

namespace brevanto::printing {

// Writes two upper-case hexadecimal digits per byte ("%02X") at `out`, which
// must have room for 2 × bytes.size() characters; returns the end.
char* writeHex(char* out, std::span<const std::uint8_t> bytes);

class CommandBytes {
public:
    CommandBytes& text(std::string_view s);
    CommandBytes& byte(std::uint8_t b);
    // Plain decimal with a leading minus sign for negative values ("%d").
    CommandBytes& number(std::int64_t v);
    // At least `digits` characters, zero-filled after the sign ("%0<digits>d":
    // 7 → "0007", -3 → "-003", 12345 → "12345").
    CommandBytes& padded(std::int64_t v, int digits);
    // Fixed decimals as "%.<decimals>f" writes them ("101.6", "0.2" for 0.25).
    CommandBytes& fixed(double v, int decimals);
    CommandBytes& raw(std::span<const std::uint8_t> bytes);
    // Every byte XOR 0xFF: for languages in which a 0 bit prints black.
    CommandBytes& complemented(std::span<const std::uint8_t> bytes);
    // Two upper-case hexadecimal digits per byte, no separators.
    CommandBytes& hex(std::span<const std::uint8_t> bytes);
    // Standard Base64 (RFC 4648, with '=' padding), no line breaks.
    CommandBytes& base64(std::span<const std::uint8_t> bytes);
    CommandBytes& crlf() { return text("\r\n"); }
    CommandBytes& lf() { return byte('\n'); }

    void reserve(std::size_t n) { bytes_.reserve(n); }
    // Room for a job of these runs: each run's bitmap `perDataByte` times
    // over (2 for hex) and `perRun` bytes of commands around it.
    void reserveFor(std::span<const PrintRun> runs, std::size_t perRun, std::size_t perDataByte = 1);
    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace brevanto::printing
