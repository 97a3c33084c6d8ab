/*
 * Turns clock time points into ISO 8601 text in UTC and back, and into seconds counted from 2001
 * and back. The two formatters share one body and so do the two parsers, with a flag telling the
 * variants apart. Parsing reads digits at fixed positions, checks the fields, and goes through a
 * day count to Unix seconds. Those must lie between minSeconds and maxSeconds before they become a
 * time point, and the same bounds guard numbers read as seconds since 2001.
 */
#include "platform/time/Time.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace brevanto::timefmt {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the year before, which puts a leap day last in its
    // year, where it shifts no other date.
    y -= m <= 2;
    // Division truncates toward zero, so 399 is taken off a negative year first to keep yoe within
    // 0 to 399. A January date in year 0 arrives here as -1 and gives era -1, yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2001-01-01 the year is 2000, era 5, yoe 0 and doy 306, so the result is 730485 + 306 -
    // 719468 = 11323 days, or 978307200 seconds.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string format(TimePoint t, bool millis) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // Rounds down before 1970 too, so that frac stays within 0 to 999: -500 ms gives secs -1 and
    // frac 500, printed as 23:59:59.500.
    std::int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    int frac = static_cast<int>(ms - secs * 1000);
    std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[96];
    if (millis)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// Whole seconds that the clock holds with any fraction added.
constexpr std::int64_t minSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::min()).count() + 1;
// The second held back at either end leaves room for a fraction when the sum is converted to the
// clock's unit.
constexpr std::int64_t maxSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count() - 1;

// Reads exactly n ASCII digits, with no sign or blank allowed. On failure out is left untouched,
// so callers must test the result before using it.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

std::optional<TimePoint> parse(std::string_view s, bool lenient) {
    int Y, M, D, h, m, sec;
    // The length test has to come before s[4], so that the fixed positions up to 18 exist when
    // they are read.
    if (!digits(s, 0, 4, Y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, M) || s[7] != '-' ||
        !digits(s, 8, 2, D) || (s[10] != 'T' && !(lenient && s[10] == 't')) || !digits(s, 11, 2, h) ||
        s[13] != ':' || !digits(s, 14, 2, m) || s[16] != ':' || !digits(s, 17, 2, sec))
        return std::nullopt;
    // Second 60 is let through for leap seconds and simply rolls over: 23:59:60 becomes midnight
    // of the next day.
    if (M < 1 || M > 12 || D < 1 || D > 31 || h > 23 || m > 59 || sec > 60) return std::nullopt;
    static const int mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
    if (D > mdays[M - 1] || (M == 2 && D == 29 && !leap)) return std::nullopt;
    size_t pos = 19;
    std::int64_t nanos = 0;
    if (lenient && pos < s.size() && s[pos] == '.') {
        ++pos;
        size_t start = pos;
        // The first fraction digit is worth 100000000 ns, so ".25" gives 250000000. After nine
        // digits scale reaches 0, and further digits are read but add nothing.
        std::int64_t scale = 100000000;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            nanos += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return std::nullopt;
    }
    std::int64_t offset = 0;
    if (pos < s.size() && (s[pos] == 'Z' || (lenient && s[pos] == 'z'))) {
        ++pos;
    } else if (lenient && pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        int oh, om;
        bool neg = s[pos] == '-';
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om))
            return std::nullopt;
        // An offset says how far local time is ahead of UTC, so it is subtracted below:
        // 19:25:36+01:00 becomes 18:25:36 UTC.
        offset = (oh * 3600 + om * 60) * (neg ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Text left after the zone makes the whole input invalid.
    if (pos != s.size()) return std::nullopt;
    std::int64_t days = daysFromCivil(Y, static_cast<unsigned>(M), static_cast<unsigned>(D));
    std::int64_t secs = days * 86400 + h * 3600 + m * 60 + sec - offset;
    // The clock counts nanoseconds in 64 bits (1677 to 2262): a date outside
    // that span has no time point, and converting it would overflow.
    if (secs < minSeconds || secs > maxSeconds) return std::nullopt;
    return TimePoint(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(secs) +
                                                                  std::chrono::nanoseconds(nanos)));
}

} // namespace

std::string iso8601(TimePoint t) { return format(t, false); }
std::string iso8601Millis(TimePoint t) { return format(t, true); }
std::optional<TimePoint> parseISO8601(std::string_view text) { return parse(text, false); }
std::optional<TimePoint> parseISO8601Lenient(std::string_view text) { return parse(text, true); }

double secondsSince2001(TimePoint t) {
    using namespace std::chrono;
    return duration<double>(t.time_since_epoch()).count() - static_cast<double>(kUnixOf2001);
}

TimePoint fromSecondsSince2001(double seconds) {
    using namespace std::chrono;
    double unix = seconds + static_cast<double>(kUnixOf2001);
    // NaN passes both comparisons, so it needs the isfinite test; the range must be checked before
    // the cast, which is undefined for a value that does not fit.
    if (!std::isfinite(unix) || unix < static_cast<double>(minSeconds) || unix > static_cast<double>(maxSeconds))
        return TimePoint{};
    return TimePoint(duration_cast<Clock::duration>(duration<double>(unix)));
}

double uptimeSeconds() {
    timespec ts{};
    // This clock also counts the time the system spends suspended.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace brevanto::timefmt
