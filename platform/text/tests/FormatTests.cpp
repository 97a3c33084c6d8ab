/*
 * Runs the formatter over tables of placeholders and typed arguments. One table holds calls that
 * must give an exact text, the other calls that must be refused with a given code and position.
 * The remaining tests cover the variadic form, a very wide field and independence from the process
 * locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "GermanLocale.h"
#include "platform/text/Format.h"

using brevanto::text::format;
using brevanto::text::FormatArgument;
using brevanto::text::FormatError;

namespace {

struct Filled {
    const char* fmt;
    std::vector<FormatArgument> args;
    const char* expected;
};

TEST(Format, FillsPlaceholdersLikePrintf) {
    // Some rows hold less obvious rules: the precision of %@ counts characters, so "%.2@" keeps
    // the four bytes of "äö"; %.2f accepts the integer 2; an argument that no placeholder uses is
    // no error; and the extreme 64-bit values must come through without wrapping.
    const std::vector<Filled> cases = {
        {"Printed %@ → %@", {"Label", "Zebra"}, "Printed Label → Zebra"},
        {"%2$@ gedruckt ← %1$@", {"Label", "Zebra"}, "Zebra gedruckt ← Label"},
        {"%1$@ and %1$@ again", {"x"}, "x and x again"},
        {"%lld labels", {std::int64_t{-42}}, "-42 labels"},
        {"%d / %i / %ld / %hhd", {1, 2, 3, 4}, "1 / 2 / 3 / 4"},
        {"%04d|%-4d|%+d|% d", {7, 7, 7, 7}, "0007|7   |+7| 7"},
        {"%x %X %#x %o %u", {255, 255, 255, 8, 42u}, "ff FF 0xff 10 42"},
        {"%.1f × %.1f mm", {101.6, 152.4}, "101.6 × 152.4 mm"},
        {"%g %e %.2f", {0.5, 1500.0, 2}, "0.5 1.500000e+03 2.00"},
        {"%@ %@ %@", {12, std::uint64_t{18446744073709551615u}, 0.25}, "12 18446744073709551615 0.25"},
        {"[%5@] [%-5@] [%.2@]", {"ab", "ab", "äöü"}, "[   ab] [ab   ] [äö]"},
        {"%s is %s", {"this", std::string("that")}, "this is that"},
        {"100%% of %@", {"jobs"}, "100% of jobs"},
        {"one argument left out", {"unused"}, "one argument left out"},
        {"%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        auto r = format(c.fmt, c.args);
        // Stops at a failed call, because the next line reads the value.
        ASSERT_TRUE(r.has_value()) << c.fmt << ": " << r.error().message;
        EXPECT_EQ(*r, c.expected) << c.fmt;
    }
}

TEST(Format, VariadicFormMatchesTheListForm) {
    EXPECT_EQ(format("%@ has %lld pages of %.1f mm", "Job", 3, 99.5).value(), "Job has 3 pages of 99.5 mm");
    EXPECT_EQ(format("no placeholders").value(), "no placeholders");
}

struct Refused {
    const char* fmt;
    std::vector<FormatArgument> args;
    FormatError::Code code;
    // Byte index of the refused placeholder's percent sign: in "%1$@ %@" the second placeholder
    // starts at 5.
    std::size_t offset;
};

TEST(Format, RefusesWhatDoesNotFitInsteadOfReadingMemory) {
    // The rows cover arguments of the wrong type, positions past the end of the list, numbered and
    // unnumbered placeholders in one text, position zero, a lone percent sign, %n, widths or
    // precisions taken from arguments, and oversized ones.
    const std::vector<Refused> cases = {
        {"Gedruckt: %d Etiketten", {"Label"}, FormatError::Code::TypeMismatch, 10},
        {"%lld", {1.5}, FormatError::Code::TypeMismatch, 0},
        {"%s", {3}, FormatError::Code::TypeMismatch, 0},
        {"%.1f mm", {"wide"}, FormatError::Code::TypeMismatch, 0},
        {"%@ → %@", {"only one"}, FormatError::Code::MissingArgument, 7}, // "→" is three bytes
        {"%3$@", {"a", "b"}, FormatError::Code::MissingArgument, 0},
        {"%@", {}, FormatError::Code::MissingArgument, 0},
        {"%1$@ %@", {"a", "b"}, FormatError::Code::BadPlaceholder, 5},
        {"%0$@", {"a"}, FormatError::Code::BadPlaceholder, 0},
        {"50%", {"a"}, FormatError::Code::BadPlaceholder, 2},
        {"%n", {1}, FormatError::Code::BadPlaceholder, 0},
        {"%*d", {1, 2}, FormatError::Code::BadPlaceholder, 0},
        {"%.*f", {1, 2.0}, FormatError::Code::BadPlaceholder, 0},
        {"%99999999d", {1}, FormatError::Code::BadPlaceholder, 0},
        {"%.5000f", {1.0}, FormatError::Code::BadPlaceholder, 0},
    };
    for (const auto& c : cases) {
        auto r = format(c.fmt, c.args);
        // The unexpected text is read just when the assertion fails, which is when there is one.
        ASSERT_FALSE(r.has_value()) << c.fmt << " gave " << *r;
        EXPECT_EQ(r.error().code, c.code) << c.fmt << ": " << r.error().message;
        EXPECT_EQ(r.error().offset, c.offset) << c.fmt;
        EXPECT_FALSE(r.error().message.empty());
    }
}

TEST(Format, LargestWidthStillFormats) {
    auto r = format("%1000d", 5);
    ASSERT_TRUE(r.has_value());
    // The field is filled up in front of the digit: 999 characters, then "5".
    EXPECT_EQ(r->size(), 1000u);
    EXPECT_EQ(r->back(), '5');
}

// The C library prints the same number as a control. Without it, a locale that never took effect
// would let the test pass for nothing.
TEST(Format, NumbersIgnoreTheProcessLocale) {
    const brevanto::test::GermanLocale german;
    ASSERT_TRUE(german.select()) << german.error();
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.1f", 101.6);
    auto r = format("%.1f mm, %g, %@", 101.6, 0.5, 2.25);
    // Back to "C" before the checks: a failing ASSERT leaves the function at once and would let
    // the German locale leak into later tests.
    std::setlocale(LC_ALL, "C");
    EXPECT_STREQ(printed, "101,6"); // the locale really is in force
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, "101.6 mm, 0.5, 2.25");
}

} // namespace
