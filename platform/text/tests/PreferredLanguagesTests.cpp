/*
 * Checks how POSIX locale names become language codes and how the environment variables combine
 * into an ordered list. The environment is a map handed in through a lookup function, so the real
 * one plays no part.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/text/PreferredLanguages.h"

using brevanto::text::languageCodeFromLocaleName;
using brevanto::text::preferredLanguages;

namespace {

TEST(PreferredLanguages, LocaleNamesBecomeLanguageCodes) {
    EXPECT_EQ(languageCodeFromLocaleName("de_AT.UTF-8@euro"), "de-AT");
    EXPECT_EQ(languageCodeFromLocaleName("zh_TW"), "zh-TW");
    EXPECT_EQ(languageCodeFromLocaleName("sr@latin"), "sr");
    EXPECT_EQ(languageCodeFromLocaleName("pt"), "pt");
    // These name no language: the "C" and "POSIX" locales, or nothing in front of the encoding.
    for (const char* none : {"", "C", "POSIX", "C.UTF-8", ".UTF-8"})
        EXPECT_EQ(languageCodeFromLocaleName(none), std::nullopt) << none;
}

std::vector<std::string> from(std::map<std::string, std::string> env) {
    // The lookup tells an unset variable (none) from one set to an empty text. It refers to the
    // local `env`, so it is good just for the duration of this call.
    return preferredLanguages([&](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    });
}

TEST(PreferredLanguages, LanguageListFirstThenTheFirstSetLocaleVariable) {
    using V = std::vector<std::string>;
    // The empty entry between the colons is dropped. LC_ALL hides LANG, so Spanish does not
    // appear.
    EXPECT_EQ(from({{"LANGUAGE", "zh_TW:ja::de"}, {"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "es_ES.UTF-8"}}),
              (V{"zh-TW", "ja", "de", "fr-FR"}));
    EXPECT_EQ(from({{"LC_MESSAGES", "nl_NL.UTF-8"}, {"LANG", "es_ES.UTF-8"}}), (V{"nl-NL"}));
    // An empty LC_ALL counts as unset and the search goes on to LANG.
    EXPECT_EQ(from({{"LC_ALL", ""}, {"LANG", "ko_KR.UTF-8"}}), (V{"ko-KR"}));
    // Both variables give "de-DE", which is listed once.
    EXPECT_EQ(from({{"LANGUAGE", "de_DE"}, {"LANG", "de_DE.UTF-8"}}), (V{"de-DE"}));
    EXPECT_EQ(from({{"LANG", "C.UTF-8"}}), V{});
    EXPECT_EQ(from({}), V{});
}

} // namespace
