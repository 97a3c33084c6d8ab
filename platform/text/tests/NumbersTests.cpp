/*
 * Checks that numbers are written and read with a decimal point even under a German locale, and
 * how rounding, trailing zeros and unusable input are handled.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "GermanLocale.h"
#include "platform/text/Numbers.h"

using namespace brevanto::numbers;

TEST(Numbers, NeverUseTheLocalesDecimalComma) {
    const brevanto::test::GermanLocale german;
    ASSERT_TRUE(german.select()) << german.error();
    EXPECT_EQ(toString(101.6), "101.6");
    EXPECT_EQ(toFixed(101.6, 2), "101.60");
    std::setlocale(LC_ALL, "C");
}

TEST(Numbers, Formatting) {
    struct Case { double v; int d; const char* fixed; const char* trimmed; };
    // 2.5 and 0.125 are exact in binary, so they are true ties and show rounding away from zero;
    // half-to-even would give "2" and "0.12". -0.0001 rounds to zero and must lose its minus sign.
    for (auto c : std::initializer_list<Case>{{2.5, 0, "3", "3"}, {-2.5, 0, "-3", "-3"}, {0.125, 2, "0.13", "0.13"},
                                              {1.0, 3, "1.000", "1"}, {-0.0001, 2, "0.00", "0"}, {25.4, 1, "25.4", "25.4"}}) {
        EXPECT_EQ(toFixed(c.v, c.d), c.fixed) << c.v;
        EXPECT_EQ(toTrimmed(c.v, c.d), c.trimmed) << c.v;
    }
    EXPECT_EQ(toString(std::int64_t{-42}), "-42");
    EXPECT_EQ(toString(3.0), "3");
    EXPECT_EQ(parseInt("+12"), 12);
    EXPECT_FALSE(parseInt("12x"));
    EXPECT_FALSE(parseInt(""));
    EXPECT_EQ(parseDouble("1.5"), 1.5);
    EXPECT_FALSE(parseDouble("1,5"));
}
