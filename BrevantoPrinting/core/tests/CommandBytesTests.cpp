/*
 * Tests the building blocks that generators write commands with: number and byte formatting,
 * arithmetic that reports overflow, page size checks, resolution defaults and Base64. Formatting
 * is compared with what printf gives as well as with fixed texts. The arithmetic and page cases
 * sit close to the 64-bit limits, where an unchecked calculation would wrap to a plausible small
 * number.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "BrevantoPrinting/core/CheckedArithmetic.h"
#include "BrevantoPrinting/core/CommandBytes.h"
#include "BrevantoPrinting/core/PrinterGenerator.h"
#include "BrevantoPrinting/generators/tests/GeneratorTestSupport.h"

using namespace brevanto::printing;
using namespace std::string_literals;

namespace {

std::string text(CommandBytes& b) { return std::string(b.bytes().begin(), b.bytes().end()); }

} // namespace

TEST(CommandBytes, NumbersAsPrintfWritesThemInTheCLocale) {
    // Under this locale printf writes 101.6 as "101,6", so a builder that followed the locale
    // would fail here.
    test::GermanLocale german;
    ASSERT_TRUE(german.active()) << "the German locale could not be compiled (package locales)";
    // Includes values that round awkwardly: 0.25 is an exact tie and gives "0.2", 0.35 is stored
    // slightly below its name and gives "0.3", and -0.04 keeps its sign as "-0.0".
    for (double v : {101.6, 152.4, 0.25, 0.35, -0.04, 3.0, 2.05, 1e17, 25.4 / 203 * 812, 0.0}) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.1f", v);
        std::string c(expected);
        for (char& ch : c)
            if (ch == ',') ch = '.';
        CommandBytes b;
        b.fixed(v, 1);
        EXPECT_EQ(text(b), c) << v;
    }
    CommandBytes b;
    // INT64_MIN has no positive counterpart, so it catches code that negates before writing
    // digits. 2.5 and 7.125 are exact ties and go to the even digit, giving 2 and 7.12.
    b.number(-42).text(" ").number(INT64_MIN).text(" ").number(1234567).text(" ").fixed(2.5, 0).text(" ").fixed(7.125, 2);
    EXPECT_EQ(text(b), "-42 -9223372036854775808 1234567 2 7.12");
}

TEST(CommandBytes, ZeroPaddedFieldsAndBytes) {
    struct Case { std::int64_t v; int digits; const char* text; };
    // The width counts the minus sign, so -3 in 4 places is "-003". It is a minimum: 12345 in 4
    // places keeps all its digits.
    for (const auto& c : std::initializer_list<Case>{{7, 4, "0007"}, {-3, 4, "-003"}, {12345, 4, "12345"}, {0, 2, "00"},
                                                      {104, 3, "104"}, {1200, 3, "1200"}, {5, 0, "5"}, {-7, 1, "-7"}}) {
        CommandBytes b;
        b.padded(c.v, c.digits);
        EXPECT_EQ(text(b), c.text) << c.v << " " << c.digits;
        char printf[32];
        std::snprintf(printf, sizeof printf, "%0*lld", c.digits, static_cast<long long>(c.v));
        EXPECT_EQ(text(b), printf);
    }
    const std::vector<std::uint8_t> bytes = {0x00, 0x0A, 0xAB, 0xFF};
    CommandBytes b;
    b.hex(bytes).crlf().complemented(bytes).lf().raw(bytes).byte(0x1B);
    // Complementing flips every bit: 0A becomes F5 and AB becomes 54. The s suffix keeps the zero
    // bytes, at which a plain C string would end.
    EXPECT_EQ(text(b), "000AABFF\r\n\xFF\xF5\x54\x00\n\x00\x0A\xAB\xFF\x1B"s);
}

TEST(CheckedArithmetic, ResultsThatDoNotFitAreNone) {
    EXPECT_EQ(checked::add(INT64_MAX - 1, 1), INT64_MAX);
    EXPECT_FALSE(checked::add(INT64_MAX, 1));
    EXPECT_FALSE(checked::add(INT64_MIN, -1));
    EXPECT_EQ(checked::multiply(1 << 20, 1 << 20), std::int64_t{1} << 40);
    // The product is 2^63, one more than INT64_MAX.
    EXPECT_FALSE(checked::multiply(std::int64_t{1} << 32, std::int64_t{1} << 31));
    // Halves go away from zero here, unlike fixed(), which writes 2.5 without decimals as 2.
    EXPECT_EQ(checked::rounded(2.5), 3);
    EXPECT_EQ(checked::rounded(-2.5), -3);
    EXPECT_EQ(checked::rounded(2.4999), 2);
    EXPECT_FALSE(checked::rounded(9.3e18));
    EXPECT_FALSE(checked::rounded(-9.3e18));
    EXPECT_FALSE(checked::rounded(std::nan("")));
    // 812 dots at 203 dpi are 4 inches, so 254 units an inch give 1016, and 25.4 give 101.6,
    // rounded to 102.
    EXPECT_EQ(checked::dotsToUnits(812, 203, 254), 1016);
    EXPECT_EQ(checked::dotsToUnits(812, 203, 25.4), 102);
    EXPECT_FALSE(checked::dotsToUnits(INT64_MAX, 1, 25.4));
}

TEST(CheckedArithmetic, PagesTooLargeForAnyBitmapAreRefused) {
    // 2^35 dots across (2^32 bytes a row) times 2^32 rows is 2^64 bytes, which
    // wrapped to an empty bitmap before sizes were checked.
    const PrintImage wrapped{std::int64_t{1} << 35, std::int64_t{1} << 32, {}};
    EXPECT_FALSE(wrapped.bitmapSize());
    EXPECT_FALSE(wrapped.hasExpectedSize());
    // The widest row has a byte count, without overflowing on the way.
    const PrintImage widest{INT64_MAX, 0, {}};
    // INT64_MAX is 7 more than a multiple of 8, so the last byte is partly used. Adding 7 before
    // dividing would overflow.
    EXPECT_EQ(widest.bytesPerRow(), INT64_MAX / 8 + 1);
    EXPECT_EQ(widest.bitmapSize(), 0);

    // The good page comes first, so the bad one has index 1 and the message must count it as page
    // 2.
    const std::vector<PrintImage> pages = {PrintImage::blank(8, 1), wrapped};
    auto bad = checkPages(pages);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->code, GeneratorErrorCode::pageTooLarge);
    EXPECT_EQ(bad->message, "Page 2 could not be printed: at 34359738368 × 4294967296 dots it is too large.");
    EXPECT_FALSE(checkPages(std::vector<PrintImage>{PrintImage::blank(8, 1), widest}));
    // 9 dots need 2 bytes a row, so two rows need 4 bytes and this page has 3.
    const std::vector<PrintImage> shortPage = {PrintImage{9, 2, {1, 2, 3}}};
    EXPECT_EQ(checkPages(shortPage)->code, GeneratorErrorCode::invalidPage);
}

TEST(PrinterOptions, DotsPerInchForComputingSizes) {
    struct Case { std::vector<std::int64_t> resolution; DotsPerInch dpi; };
    // The cases cover an empty list, one entry used for both axes, two entries, values below 1
    // raised to 1, and a third entry ignored.
    for (const auto& c : std::initializer_list<Case>{{{}, {203, 203}}, {{300}, {300, 300}}, {{300, 600}, {300, 600}},
                                                      {{0, -4}, {1, 1}}, {{203, 406, 9}, {203, 406}}}) {
        PrinterOptions o;
        o.resolution = c.resolution;
        EXPECT_EQ(o.dotsPerInch(), c.dpi) << c.resolution.size();
    }
}

TEST(CommandBytes, Base64AsRFC4648WritesIt) {
    auto encoded = [](std::string_view s) {
        CommandBytes out;
        // The brackets show that the encoder appends in place and adds nothing for empty input.
        out.text("<").base64(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())).text(">");
        return std::string(out.bytes().begin(), out.bytes().end());
    };
    EXPECT_EQ(encoded(""), "<>");
    // The lengths run through every remainder of 3: one byte left over ends in two equals signs,
    // two bytes in one.
    EXPECT_EQ(encoded("f"), "<Zg==>");
    EXPECT_EQ(encoded("fo"), "<Zm8=>");
    EXPECT_EQ(encoded("foo"), "<Zm9v>");
    EXPECT_EQ(encoded("foob"), "<Zm9vYg==>");
    EXPECT_EQ(encoded("fooba"), "<Zm9vYmE=>");
    EXPECT_EQ(encoded("foobar"), "<Zm9vYmFy>");
    // These bits split into 62, 63, 62, 63, the two values written as + and / in the standard
    // alphabet.
    EXPECT_EQ(encoded("\xFB\xFF\xBF"), "<+/+/>");
}
