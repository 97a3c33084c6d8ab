#pragma once
// Dates and times as people read them, in the words and order of a locale
// (ICU's date formats), for texts the user writes placeholders into.
#include <chrono>
#include <string>
#include <string_view>

namespace brevanto::text {

enum class DateStyle { none, shortStyle, medium, longStyle, full };

// `when` in the system's time zone, its date part in `date` style and its
// time part in `time` style ("Dec 26, 2026" for medium date, "2:05 PM" for
// short time in en_US). An empty locale is the process's locale as ICU finds
// it (LC_ALL, LC_MESSAGES, LANG); "C" and "POSIX" read as en_US_POSIX. Empty
// when both styles are none or the locale has no such format.
std::string formatDate(std::chrono::system_clock::time_point when, DateStyle date, DateStyle time,
                       std::string_view locale = {});

} // namespace brevanto::text
