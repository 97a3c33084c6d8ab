/*
 * Checks the mapping between language cases and their raw values, picker names, JSON form and
 * preference codes, mostly against tables of expected results. The picker name of `system` comes
 * from the process-wide translator, so the tests that read it reset the translator first, and the
 * one that switches to French resets it again at its end. The remaining tests use no shared state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "BrevantoLocalisation/AppLanguage.h"
#include "BrevantoLocalisation/Translator.h"

using brevanto::localisation::AppLanguage;
using brevanto::localisation::Translator;

namespace {

TEST(AppLanguage, CasesInOrderWithRawValuesAndNativeNames) {
    struct Row {
        AppLanguage language;
        const char* raw;
        const char* native;
    };
    const std::vector<Row> table = {
        {AppLanguage::system, "System", "System"},
        {AppLanguage::german, "de", "Deutsch"},
        {AppLanguage::english, "en", "English"},
        {AppLanguage::spanish, "es", "Español"},
        {AppLanguage::french, "fr", "Français"},
        {AppLanguage::japanese, "ja", "日本語"},
        {AppLanguage::dutch, "nl", "Nederlands"},
        {AppLanguage::italian, "it", "Italiano"},
        {AppLanguage::russian, "ru", "Русский"},
        {AppLanguage::simplifiedChinese, "zh-Hans", "简体中文"},
        {AppLanguage::brazilianPortuguese, "pt-BR", "Português do Brasil"},
        {AppLanguage::korean, "ko", "한국어"},
    };
    // `system` reads "System" only while the translation table is empty, whatever ran before.
    Translator::reset();
    ASSERT_EQ(AppLanguage::allCases().size(), table.size());
    // Comparing by position makes a reordered enum or case list fail, not just a wrong code.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const AppLanguage l = AppLanguage::allCases()[i];
        EXPECT_EQ(l, table[i].language) << i;
        EXPECT_EQ(l.rawValue(), table[i].raw);
        EXPECT_EQ(l.nativeName(), table[i].native);
        // With the next check this proves the round trip: the raw value and the JSON form both
        // lead back to the same case.
        EXPECT_EQ(AppLanguage::initRawValue(table[i].raw), l);
        EXPECT_EQ(AppLanguage::fromJSON(l.toJSON()), l);
    }
    // Goes through the std::hash specialisation and operator==; two equal cases would make the set
    // smaller than the table.
    std::unordered_set<AppLanguage> distinct(AppLanguage::allCases().begin(), AppLanguage::allCases().end());
    EXPECT_EQ(distinct.size(), table.size());
}

TEST(AppLanguage, OnlySystemsNameIsTranslated) {
    Translator::reset();
    // True only because the reset left English in place; configure() returns false when nothing
    // changes.
    ASSERT_TRUE(Translator::configure(AppLanguage::french, std::nullopt));
    EXPECT_EQ(AppLanguage(AppLanguage::system).nativeName(), "Système");
    // Comes from the row of native names, so the French table has no say in it.
    EXPECT_EQ(AppLanguage(AppLanguage::german).nativeName(), "Deutsch");
    Translator::reset();
}

TEST(AppLanguage, RawValuesAreExact) {
    EXPECT_EQ(AppLanguage::initRawValue("System"), AppLanguage::system);
    EXPECT_EQ(AppLanguage::initRawValue("zh-Hans"), AppLanguage::simplifiedChinese);
    // Near misses in letter case, the empty string and a bare "zh". fromLanguageCode() accepts
    // "DE" and "zh", but a stored value must match exactly.
    for (const char* other : {"system", "zh-hans", "DE", "pt-br", "", "zh"})
        EXPECT_EQ(AppLanguage::initRawValue(other), std::nullopt) << other;
}

TEST(AppLanguage, CodedAsItsRawValue) {
    using brevanto::json::Json;
    EXPECT_EQ(AppLanguage(AppLanguage::brazilianPortuguese).toJSON(), Json("pt-BR"));
    EXPECT_EQ(brevanto::json::writeCompact(AppLanguage(AppLanguage::brazilianPortuguese).toJSON()), "\"pt-BR\"");
    // Two strings that are no raw value, then a number, a null and an array whose element alone
    // would be valid.
    for (const Json& bad : {Json("pt-br"), Json("Portuguese"), Json(3), Json(nullptr), Json::array({"de"})})
        EXPECT_EQ(AppLanguage::fromJSON(bad), std::nullopt) << bad.dump();
}

TEST(AppLanguage, LanguageCodesOfThePreferenceList) {
    struct Case {
        const char* code;
        std::optional<AppLanguage> expected;
    };
    // "en_US" has no dash, so it is the single piece "en_us" and matches nothing. "System" would
    // match its own lowercased raw value if the lookup did not skip that case.
    const std::vector<Case> cases = {
        {"de-AT", AppLanguage::german},
        {"de-DE", AppLanguage::german},
        {"de", AppLanguage::german},
        {"DE", AppLanguage::german},
        {"en-GB", AppLanguage::english},
        {"ko-KR", AppLanguage::korean},
        {"zh-Hans-CN", AppLanguage::simplifiedChinese},
        {"zh-CN", AppLanguage::simplifiedChinese},
        {"zh-SG", AppLanguage::simplifiedChinese},
        {"zh", AppLanguage::simplifiedChinese},
        {"zh-Hans-HK", AppLanguage::simplifiedChinese},
        {"zh-Hant", std::nullopt},
        {"zh-Hant-TW", std::nullopt},
        {"zh-hant-CN", std::nullopt},
        {"zh-TW", std::nullopt},
        {"zh-HK", std::nullopt},
        {"zh-MO", std::nullopt},
        {"pt", AppLanguage::brazilianPortuguese},
        {"pt-PT", AppLanguage::brazilianPortuguese},
        {"pt-BR", AppLanguage::brazilianPortuguese},
        {"--fr--CA", AppLanguage::french},
        {"nb-NO", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"en_US", std::nullopt},
        {"System", std::nullopt},
        {"zh-Hans", AppLanguage::simplifiedChinese},
    };
    for (const auto& c : cases) EXPECT_EQ(AppLanguage::fromLanguageCode(c.code), c.expected) << '"' << c.code << '"';
}

TEST(AppLanguage, ResolvesSystemAgainstThePreferenceList) {
    using L = std::vector<std::string>;
    const AppLanguage sys = AppLanguage::system;
    // Traditional Chinese maps to no case, so the search moves on to the second entry.
    EXPECT_EQ(sys.resolved(L{"zh-Hant-TW", "ja-JP"}), AppLanguage::japanese);
    EXPECT_EQ(sys.resolved(L{"sv-SE"}), AppLanguage::english);
    EXPECT_EQ(sys.resolved(L{}), AppLanguage::english);
    // The first entry that maps wins: "pt-PT" already gives Brazilian Portuguese, so "de" is not
    // reached.
    EXPECT_EQ(sys.resolved(L{"pt-PT", "de"}), AppLanguage::brazilianPortuguese);
    // A concrete language ignores the list, whether it names another language or is empty as
    // below.
    EXPECT_EQ(AppLanguage(AppLanguage::french).resolved(L{"de-DE"}), AppLanguage::french);
    EXPECT_EQ(AppLanguage(AppLanguage::french).resolved(L{}), AppLanguage::french);
}

} // namespace
