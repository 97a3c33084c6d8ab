/*
 * Turns a time point into text through ICU: the two styles become ICU's own style values, the
 * locale name becomes an ICU locale, and the formatter made from them writes UTF-16 that is
 * returned as UTF-8.
 */
#include "platform/text/DateFormat.h"

#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace brevanto::text {

namespace {

icu::DateFormat::EStyle icuStyle(DateStyle style) {
    switch (style) {
    case DateStyle::none: return icu::DateFormat::kNone;
    case DateStyle::shortStyle: return icu::DateFormat::kShort;
    case DateStyle::medium: return icu::DateFormat::kMedium;
    case DateStyle::longStyle: return icu::DateFormat::kLong;
    case DateStyle::full: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

} // namespace

std::string formatDate(std::chrono::system_clock::time_point when, DateStyle date, DateStyle time,
                       std::string_view locale) {
    if (date == DateStyle::none && time == DateStyle::none) return {};
    // The name is copied into a std::string because ICU reads up to a terminating NUL, which a
    // string_view need not have.
    const icu::Locale chosen = locale.empty() ? icu::Locale::getDefault()
                                              : icu::Locale::createCanonical(std::string(locale).c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icuStyle(date), icuStyle(time), chosen));
    if (!format) return {};
    // UDate is a count of milliseconds since the Unix epoch, so finer fractions are dropped here.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    icu::UnicodeString out;
    format->format(static_cast<UDate>(millis), out);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

} // namespace brevanto::text
