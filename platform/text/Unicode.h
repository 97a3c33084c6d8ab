#pragma once
// Unicode text operations that byte-wise code gets wrong: case mapping that
// changes length ("ß" → "SS"), user-perceived characters (an "e" with a
// combining accent is one character, CR LF is one character) and the hex-digit
// test on such a character. All texts are UTF-8; invalid bytes never make an
// operation fail.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::text {

// Whether every byte belongs to a well-formed UTF-8 sequence (no overlong
// forms, surrogates or values past U+10FFFF).
bool isValidUTF8(std::string_view bytes);

// The Unicode scalars of well-formed UTF-8 text; none when it is not.
std::optional<std::u32string> unicodeScalars(std::string_view utf8);

// The text in Unicode's composed form (NFC): "e" with a combining accent
// becomes "é". Invalid UTF-8 sequences come out as U+FFFD.
std::string composed(std::string_view utf8);

// Full Unicode upper-casing, independent of any locale (no Turkish dotless i):
// "straße" → "STRASSE". Invalid UTF-8 sequences come out as U+FFFD.
std::string uppercased(std::string_view utf8);

// Full Unicode lower-casing, independent of any locale: "ÄPFEL" → "äpfel".
// Invalid UTF-8 sequences come out as U+FFFD.
std::string lowercased(std::string_view utf8);

// The bytes as UTF-8 text, each invalid or truncated sequence replaced by
// U+FFFD; valid text comes back unchanged.
std::string validUTF8(std::string_view bytes);

// The text with every control character written out, so that text from the
// network embedded in a log line or notice cannot start a line of its own or
// send terminal escapes: line feed, carriage return and tab as \n, \r and \t;
// the other C0 and C1 controls, DEL, the line and paragraph separators and
// invalid bytes as \xHH per byte. Everything else is unchanged.
std::string escapingControlCharacters(std::string_view text);

// The text without Unicode white space (line ends included) at either end.
std::string trimmingWhiteSpace(std::string_view utf8);

// The text split into grapheme clusters (extended, as Unicode's default
// segmentation rules define them). The views point into `utf8` and together
// cover it exactly, byte for byte; an invalid byte is a cluster of its own.
std::vector<std::string_view> graphemeClusters(std::string_view utf8);

// The value 0…15 of one character that is a hexadecimal digit: 0-9, a-f, A-F
// or their full-width forms (U+FF10…FF19, U+FF21…FF26, U+FF41…FF46). A
// character of more than one code point (a digit with a combining mark) is not
// a digit.
std::optional<int> hexDigitValue(std::string_view character);

} // namespace brevanto::text
