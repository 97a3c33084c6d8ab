#pragma once
// Custom commands are typed by users as text; backslash sequences let them
// write control characters and arbitrary bytes (\r\n, \e, \x1B ...).
#include <cstdint>
#include <string_view>
#include <vector>

namespace brevanto::printing::CommandEscapes {

// The bytes to send for a typed command. Never fails: a malformed sequence is
// sent as typed, backslash included.
//   \\ \n \r \t \e \0  → 5C 0A 0D 09 1B 00
//   \xHH or \XHH       → one byte (digits in either case, full-width accepted)
std::vector<std::uint8_t> unescape(std::string_view text);

} // namespace brevanto::printing::CommandEscapes
