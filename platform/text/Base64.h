#pragma once
// Base64 (RFC 4648, with padding) for MIME bodies and encoded header words.
#include <optional>
#include <string>
#include <string_view>

namespace brevanto::text {

// The bytes in Base64 on one line.
std::string base64(std::string_view bytes);

// The bytes in Base64, broken into lines of at most `lineLength` characters,
// each line ended by CR LF (the last one too). Empty input gives "".
std::string base64Lines(std::string_view bytes, std::size_t lineLength = 76);

// The bytes of strict Base64 text: the standard alphabet, length a multiple
// of four, "=" fill only at the end and unused bits zero. Anything else (line
// breaks and blanks too) gives none.
std::optional<std::string> base64Decoded(std::string_view text);

} // namespace brevanto::text
