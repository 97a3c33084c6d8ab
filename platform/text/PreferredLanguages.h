#pragma once
// The user's preferred interface languages, the way the desktop states them:
// LANGUAGE (a colon-separated list), then the locale of messages (the first
// set of LC_ALL, LC_MESSAGES, LANG). Locale names become language codes with
// "-" between the pieces: "de_AT.UTF-8@euro" is "de-AT".
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::text {

// "de_AT.UTF-8@euro" → "de-AT", "zh_TW" → "zh-TW", "pt" → "pt"; none for
// "C", "POSIX", "C.UTF-8" and the empty name.
std::optional<std::string> languageCodeFromLocaleName(std::string_view name);

// Most preferred first, without repeats, from the process environment.
std::vector<std::string> preferredLanguages();

// The same from another source of variables (a missing variable is none).
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
std::vector<std::string> preferredLanguages(const EnvironmentLookup& getenv);

} // namespace brevanto::text
