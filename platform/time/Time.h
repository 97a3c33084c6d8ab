#pragma once
// Date texts and numbers as the stored files carry them, always in UTC and
// never through the locale.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brevanto::timefmt {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

// "2026-12-21T18:25:36Z" (fraction truncated).
std::string iso8601(TimePoint t);
// "2026-12-21T18:25:36.123Z" (milliseconds, truncated).
std::string iso8601Millis(TimePoint t);

// Internet date-time in whole seconds only: "YYYY-MM-DDTHH:MM:SSZ". Anything
// else (fractions, offsets, missing Z) gives nullopt, and so does a date the
// clock cannot hold (before 1677-09-22 or after 2262-04-11).
std::optional<TimePoint> parseISO8601(std::string_view text);
// Also accepts a fraction of a second and a "+hh:mm"/"-hh:mm" offset.
std::optional<TimePoint> parseISO8601Lenient(std::string_view text);

// Seconds since 2001-01-01T00:00:00Z, the reference date of stored numbers.
double secondsSince2001(TimePoint t);
// Not finite, or outside the clock's span: the epoch.
TimePoint fromSecondsSince2001(double seconds);
inline constexpr std::int64_t kUnixOf2001 = 978307200;

// Seconds since the system booted (CLOCK_BOOTTIME), not affected by clock changes.
double uptimeSeconds();

} // namespace brevanto::timefmt
