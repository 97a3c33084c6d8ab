#include <gtest/gtest.h>

#include <regex>

#include "platform/text/DateFormat.h"

using brevanto::text::DateStyle;
using brevanto::text::formatDate;

namespace {

// 26 December 2026, 12:00 UTC: the same calendar day in every time zone
// from UTC−11 to UTC+11.
const auto noon = std::chrono::system_clock::time_point(std::chrono::seconds(1798286400));

} // namespace

TEST(DateFormat, MediumDatesAndShortTimesFollowTheLocale) {
    EXPECT_EQ(formatDate(noon, DateStyle::medium, DateStyle::none, "en_US"), "Dec 26, 2026");
    EXPECT_EQ(formatDate(noon, DateStyle::medium, DateStyle::none, "de_DE"), "26.12.2026");
    EXPECT_EQ(formatDate(noon, DateStyle::medium, DateStyle::none, "fr_FR"), "26 d\u00e9c. 2026");
    // ICU puts a narrow no-break space before the AM or PM.
    EXPECT_TRUE(std::regex_match(formatDate(noon, DateStyle::none, DateStyle::shortStyle, "en_US"),
                                 std::regex("[0-9]{1,2}:[0-9]{2}( |\u202f)[AP]M")));
    EXPECT_TRUE(std::regex_match(formatDate(noon, DateStyle::none, DateStyle::shortStyle, "de_DE"),
                                 std::regex("[0-9]{2}:[0-9]{2}")));
    EXPECT_EQ(formatDate(noon, DateStyle::none, DateStyle::none), "");
    // The process's own locale when none is named: something, never empty.
    EXPECT_FALSE(formatDate(noon, DateStyle::medium, DateStyle::none).empty());
}
