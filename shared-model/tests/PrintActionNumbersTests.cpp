/*
 * Checks the two number formats of print actions: decimals that are written as text and read back
 * to the same value, and whole numbers read under strict rules.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shared-model/PrintActionConfig.h"

using namespace brevanto::model;

TEST(ActionNumberText, IsTheShortestTextThatReadsBack) {
    // Plain notation holds from 0.0001 up to 1e15; 0.00001 and 1e16 switch to an exponent. The sum
    // of 0.1 and 0.2 needs all 17 digits.
    const std::pair<double, const char*> cases[] = {
        {20, "20.0"},         {0, "0.0"},         {-0.0, "-0.0"},     {0.35, "0.35"},   {0.00001, "1e-05"},
        {0.0001, "0.0001"},   {-144.5, "-144.5"}, {595.2756, "595.2756"}, {1e16, "1e+16"}, {1e15, "1000000000000000.0"},
        {-3e-7, "-3e-07"},    {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(actionNumberText(value), text) << value;
        EXPECT_EQ(actionNumber(actionNumberText(value)), value) << text;
    }
}

TEST(ActionInteger, TakesOneSignAndDigitsOnly) {
    // The largest 64-bit value is accepted, and one more gives nothing instead of wrapping.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"90", 90},           {"-90", -90},         {"+90", 90},           {"+-90", std::nullopt},
        {" 90", std::nullopt}, {"90.0", std::nullopt}, {"1e2", std::nullopt}, {"", std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()}, {"9223372036854775808", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(actionInteger(text), value) << text;
}
