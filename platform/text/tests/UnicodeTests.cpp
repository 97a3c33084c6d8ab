/*
 * Fixes the behaviour of the UTF-8 helpers: case mapping, splitting, trimming, escaping,
 * validation and composition. Most of the interest is in malformed bytes, which the helpers treat
 * differently. Case mapping and validUTF8 put U+FFFD in their place, splitting and trimming pass
 * them through, escaping writes them as hex, and unicodeScalars gives no value at all.
 */
#include <gtest/gtest.h>

#include "platform/text/Unicode.h"

using namespace brevanto::text;

TEST(Unicode, UppercasingIsFullAndLocaleFree) {
    EXPECT_EQ(uppercased("straße"), "STRASSE");
    EXPECT_EQ(uppercased("ﬁx"), "FIX");          // ligature expands
    EXPECT_EQ(uppercased("istanbul"), "ISTANBUL"); // no Turkish dotted İ
    EXPECT_EQ(uppercased("esc/label"), "ESC/LABEL");
    EXPECT_EQ(uppercased(" épl "), " ÉPL ");       // blanks kept
    EXPECT_EQ(uppercased(""), "");
    EXPECT_EQ(uppercased("a\xFF"), "A\xEF\xBF\xBD"); // invalid byte → U+FFFD
}

TEST(Unicode, LowercasingIsLocaleFree) {
    EXPECT_EQ(lowercased("Matte_Paper C4000 (300).ICC"), "matte_paper c4000 (300).icc");
    EXPECT_EQ(lowercased("ÄPFEL"), "äpfel");
    EXPECT_EQ(lowercased("ISTANBUL"), "istanbul"); // no Turkish dotless ı
    EXPECT_EQ(lowercased("A\xFF"), "a\xEF\xBF\xBD");
}

TEST(Unicode, GraphemeClustersCoverTheTextExactly) {
    // The text mixes a letter with a combining mark, a CR LF pair, a pair of four-byte characters
    // that belong together, and a stray byte. The first three must stay whole, and the stray byte
    // becomes a cluster of its own.
    const std::string s = "e\xCC\x81x\r\n\\\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xFFz";
    auto g = graphemeClusters(s);
    std::vector<std::string> got(g.begin(), g.end());
    EXPECT_EQ(got, (std::vector<std::string>{"e\xCC\x81", "x", "\r\n", "\\", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xFF", "z"}));
    // Joining the clusters must give back the input byte for byte, so nothing may be dropped,
    // repaired or reordered.
    std::string joined;
    for (auto v : g) joined += v;
    EXPECT_EQ(joined, s);
    EXPECT_TRUE(graphemeClusters("").empty());
}

TEST(Unicode, HexDigitValues) {
    // A value of 0 must differ from no value, which the refused inputs below give.
    EXPECT_EQ(hexDigitValue("0"), 0);
    EXPECT_EQ(hexDigitValue("9"), 9);
    EXPECT_EQ(hexDigitValue("a"), 10);
    EXPECT_EQ(hexDigitValue("F"), 15);
    EXPECT_EQ(hexDigitValue("\xEF\xBC\x91"), 1);  // full-width 1
    EXPECT_EQ(hexDigitValue("\xEF\xBC\xA2"), 11); // full-width B
    EXPECT_EQ(hexDigitValue("\xEF\xBD\x86"), 15); // full-width f
    // Refused are letters past F in both widths, an empty text, a digit carrying a mark, two
    // digits at once, a digit of another script and a stray byte.
    for (const char* no : {"g", "G", "", "1\xCC\x81", "12", "\xEF\xBC\xA7", "\xEF\xBD\x87", "\xEF\xBC\xBA", "\xD9\xA1", "\xFF"})
        EXPECT_FALSE(hexDigitValue(no)) << no;
}

TEST(Unicode, ValidUTF8AndTrimming) {
    EXPECT_EQ(validUTF8("B-EX4T1 \xC3\xA9"), "B-EX4T1 \xC3\xA9");
    EXPECT_EQ(validUTF8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(validUTF8("\xC3"), "\xEF\xBF\xBD");  // cut inside a sequence
    // The explicit length carries the NUL into the view; a NUL in the middle is valid text.
    EXPECT_EQ(validUTF8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(trimmingWhiteSpace("  B-EX4T1 \r\n"), "B-EX4T1");
    EXPECT_EQ(trimmingWhiteSpace("\xC2\xA0x y\xE2\x80\xA8"), "x y");  // no-break space, line separator
    EXPECT_EQ(trimmingWhiteSpace(" \t "), "");
    // Trimming removes the blank but does not repair the bytes it keeps.
    EXPECT_EQ(trimmingWhiteSpace("a\xFF "), "a\xFF");
}

TEST(Unicode, ControlCharactersAreWrittenOut) {
    using brevanto::text::escapingControlCharacters;
    struct Case { std::string in, out; };
    // Line breaks, tabs and other controls must come out as visible text, so a value stays on one
    // line. Characters of several bytes are written out byte by byte, and a backslash already
    // present is not doubled.
    const std::vector<Case> cases = {
        {"guest", "guest"},
        {"Zoë ✓ 名前", "Zoë ✓ 名前"},
        {"x\n2026-12-26T10:00:00Z [Access] approved", "x\\n2026-12-26T10:00:00Z [Access] approved"},
        {"a\r\tb", "a\\r\\tb"},
        {"\x1B[31mred\x1B[0m", "\\x1B[31mred\\x1B[0m"},
        {std::string("nul\0del\x7F", 8), "nul\\x00del\\x7F"},
        {"c1 \xC2\x9B" "2J", "c1 \\xC2\\x9B2J"},
        {"sep\xE2\x80\xA8", "sep\\xE2\\x80\\xA8"},
        {"bad \xFF\xC3", "bad \\xFF\\xC3"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) EXPECT_EQ(escapingControlCharacters(c.in), c.out) << c.in;
}

TEST(Unicode, WellFormedUTF8) {
    for (const char* good : {"", "plain", "Grüße", "日本語", "\xF0\x9F\x96\xA8"})
        EXPECT_TRUE(brevanto::text::isValidUTF8(good)) << good;
    // In order: a lead byte without its continuation, an overlong form, a surrogate, a value above
    // U+10FFFF, a sequence cut short and a lone continuation byte.
    for (const char* bad : {"\xC3\x28", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "abc\xE2\x82", "\x80"})
        EXPECT_FALSE(brevanto::text::isValidUTF8(bad)) << bad;
}

TEST(Unicode, ScalarsOfWellFormedTextOnly) {
    // The four characters take one, two, three and four bytes in UTF-8.
    EXPECT_EQ(brevanto::text::unicodeScalars("aé€😀"), std::u32string(U"aé€😀"));
    EXPECT_EQ(brevanto::text::unicodeScalars(""), std::u32string());
    EXPECT_EQ(brevanto::text::unicodeScalars("a\xC3"), std::nullopt);
    EXPECT_EQ(brevanto::text::unicodeScalars("\xED\xA0\x80"), std::nullopt); // a surrogate
}

TEST(Unicode, ComposedForm) {
    EXPECT_EQ(composed("Cafe\xCC\x81"), "Caf\xC3\xA9");
    EXPECT_EQ(composed("plain"), "plain");
}
