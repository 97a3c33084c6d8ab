#include <gtest/gtest.h>

#include "BrevantoPrinting/escapes/CommandEscapes.h"

namespace esc = brevanto::printing::CommandEscapes;
using Bytes = std::vector<std::uint8_t>;

TEST(CommandEscapes, Table) {
    struct Case { std::string_view in; Bytes out; };
    const Case cases[] = {
        {"", {}},
        {"\\", {0x5C}},
        {"\\\\", {0x5C}},
        {"\\\\n", {0x5C, 'n'}}, // an escaped backslash does not start another escape
        {"\\n\\r\\t", {0x0A, 0x0D, 0x09}},
        {"\\e", {0x1B}},
        {"\\E", {0x5C, 0x45}},
        {"\\q", {0x5C, 'q'}},
        {"\\x1b", {0x1B}},
        {"\\x1B", {0x1B}},
        {"\\X7f", {0x7F}},
        {"\\xff\\x00", {0xFF, 0x00}},
        {"\\x1", {0x5C, 0x78, 0x31}},
        {"\\x", {0x5C, 0x78}},
        {"\\xG1", {0x5C, 0x78, 0x47, 0x31}},
        {"\\x1G", {0x5C, 0x78, 0x31, 0x47}},
        {"\\x414", {0x41, 0x34}},
        {"\\0", {0x00}},
        {"\\00", {0x00, 0x30}},
        {"\xC3\xA9", {0xC3, 0xA9}},
        {"^XA\\r\\n", {'^', 'X', 'A', 0x0D, 0x0A}},
        {"a\\", {'a', 0x5C}},
    };
    for (const auto& c : cases) EXPECT_EQ(esc::unescape(c.in), c.out) << c.in;
}

TEST(CommandEscapes, FullWidthHexDigitsCount) {
    // Full-width "1" and "B" (U+FF11, U+FF22) are hexadecimal digits too.
    EXPECT_EQ(esc::unescape("\\x\xEF\xBC\x91\xEF\xBC\xA2"), (Bytes{0x1B}));
    EXPECT_EQ(esc::unescape("\\x\xEF\xBD\x86" "f"), (Bytes{0xFF}));
    // Full-width "G" is not.
    EXPECT_EQ(esc::unescape("\\x1\xEF\xBC\xA7"), (Bytes{0x5C, 'x', '1', 0xEF, 0xBC, 0xA7}));
}

TEST(CommandEscapes, WorksOnUserPerceivedCharacters) {
    // "1" with a combining acute is one character, not a hex digit: the
    // sequence passes through as typed.
    EXPECT_EQ(esc::unescape("\\x1\xCC\x81" "2"), (Bytes{0x5C, 'x', '1', 0xCC, 0x81, '2'}));
    // A backslash carrying a combining mark is not a backslash.
    EXPECT_EQ(esc::unescape("\\\xCC\x81n"), (Bytes{0x5C, 0xCC, 0x81, 'n'}));
    // "n" with a combining mark after a backslash is no "\n".
    EXPECT_EQ(esc::unescape("\\n\xCC\x81"), (Bytes{0x5C, 'n', 0xCC, 0x81}));
    // An emoji flag (two code points, one character) counts as one character.
    EXPECT_EQ(esc::unescape("\\x4\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"),
              (Bytes{0x5C, 'x', '4', 0xF0, 0x9F, 0x87, 0xA9, 0xF0, 0x9F, 0x87, 0xAA}));
    // CR LF typed literally is one character and passes through.
    EXPECT_EQ(esc::unescape("\\\r\n"), (Bytes{0x5C, 0x0D, 0x0A}));
}

TEST(CommandEscapes, InvalidUTF8PassesThroughByteForByte) {
    EXPECT_EQ(esc::unescape("\xFF\\e\xFE"), (Bytes{0xFF, 0x1B, 0xFE}));
}
