#pragma once
// Walking UTF-8 text one code point at a time, for the name filters of this
// area.
#include <cstddef>
#include <string_view>

namespace brevanto::server::utf8 {

inline constexpr char32_t invalid = 0xFFFD;

// The code point at s[i], advancing i past it. An invalid, overlong or
// truncated sequence yields `invalid` and advances by one byte.
char32_t next(std::string_view s, std::size_t& i);

// True when every byte belongs to a valid sequence.
bool isValid(std::string_view s);

} // namespace brevanto::server::utf8
