/*
 * Checks date formatting and parsing against known instants, mostly by round trips through both.
 * The strict and the lenient parser are held to the same clock limits, and the numeric conversion
 * must fall back to the epoch where the parsers give no value.
 */
#include <gtest/gtest.h>

#include "platform/time/Time.h"

using namespace brevanto::timefmt;
using namespace std::chrono;

TEST(Time, FormatsWholeSecondsAndMillisInUTC) {
    TimePoint t = TimePoint(seconds(1798223136) + milliseconds(987)); // 2026-12-25T18:25:36.987Z
    // The 987 ms are cut off, not rounded up to 37 seconds.
    EXPECT_EQ(iso8601(t), "2026-12-25T18:25:36Z");
    EXPECT_EQ(iso8601Millis(t), "2026-12-25T18:25:36.987Z");
    EXPECT_EQ(iso8601(TimePoint{}), "1970-01-01T00:00:00Z");
}

TEST(Time, ParsesStrictInternetDateTime) {
    auto t = parseISO8601("2001-01-01T00:00:00Z");
    ASSERT_TRUE(t);
    EXPECT_EQ(duration_cast<seconds>(t->time_since_epoch()).count(), kUnixOf2001);
    EXPECT_EQ(iso8601(*parseISO8601("2024-02-29T23:59:59Z")), "2024-02-29T23:59:59Z");
    // Besides impossible dates, the strict form refuses a fraction, an offset, a blank for the T,
    // a missing Z and trailing text.
    for (const char* bad : {"2023-02-29T00:00:00Z", "2026-12-21T18:25:36.5Z", "2026-12-21T18:25:36+01:00",
                            "2026-12-21 18:25:36Z", "2026-12-21T18:25:36", "2026-13-01T00:00:00Z", "", "garbage",
                            "2026-12-21T18:25:36Zx"})
        EXPECT_FALSE(parseISO8601(bad)) << bad;
}

TEST(Time, LenientParseTakesFractionsAndOffsets) {
    auto t = parseISO8601Lenient("2026-12-21T19:25:36.250+01:00");
    ASSERT_TRUE(t);
    EXPECT_EQ(iso8601Millis(*t), "2026-12-21T18:25:36.250Z");
}

TEST(Time, SecondsSince2001RoundTrips) {
    auto t = *parseISO8601("2001-01-02T00:00:00Z");
    EXPECT_DOUBLE_EQ(secondsSince2001(t), 86400.0);
    EXPECT_EQ(iso8601(fromSecondsSince2001(86400.5)), "2001-01-02T00:00:00Z");
    // Half a second before 2001 must borrow from the date and still print a positive fraction.
    EXPECT_EQ(iso8601Millis(fromSecondsSince2001(-0.5)), "2000-12-31T23:59:59.500Z");
    EXPECT_GT(uptimeSeconds(), 0.0);
}

TEST(Time, DatesTheClockCannotHoldAreNoDates) {
    // The clock's nanoseconds end in April 2262 and begin in September 1677.
    EXPECT_EQ(iso8601(*parseISO8601("2262-04-10T00:00:00Z")), "2262-04-10T00:00:00Z");
    // A date before 1970 also exercises the rounding of negative seconds in the formatter.
    EXPECT_EQ(iso8601(*parseISO8601("1677-09-22T00:00:00Z")), "1677-09-22T00:00:00Z");
    for (const char* far : {"2262-04-12T00:00:00Z", "2263-01-01T00:00:00Z", "9999-12-31T23:59:59Z",
                            "1677-09-20T00:00:00Z", "0000-01-01T00:00:00Z"}) {
        EXPECT_FALSE(parseISO8601(far)) << far;
        EXPECT_FALSE(parseISO8601Lenient(far)) << far;
    }
    // A negative offset moves the instant even later, so the limit has to be tested after the
    // offset is applied.
    EXPECT_FALSE(parseISO8601Lenient("9999-12-31T23:59:59.999999999-23:59"));
    // 1e12 seconds is over a hundred times the clock's reach of about 9.2e9.
    EXPECT_EQ(fromSecondsSince2001(1e12), TimePoint{});
    EXPECT_EQ(fromSecondsSince2001(-1e12), TimePoint{});
}
