// The app's own translation tables: one per language the app offers, each
// holding every text of the others, with translations that fill with the
// arguments their English keys take (so none falls back to English at run
// time), and the language list the settings window shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "BrevantoLocalisation/AppLanguage.h"
#include "BrevantoLocalisation/Translator.h"
#include "platform/files/Files.h"
#include "platform/json/Json.h"
#include "platform/text/Format.h"

namespace fs = std::filesystem;
using brevanto::localisation::AppLanguage;
using brevanto::localisation::Translator;

namespace {

const fs::path tables = fs::path(BREVANTO_SOURCE_DIR) / "BrevantoPrintUtility/Resources";

std::map<std::string, std::string> strings(const fs::path& file) {
    std::map<std::string, std::string> out;
    auto bytes = brevanto::files::readFile(file);
    if (!bytes) return out;
    auto doc = brevanto::json::parse(*bytes);
    if (!doc || !doc->is_object() || !doc->contains("strings")) return out;
    for (const auto& [key, value] : (*doc)["strings"].items())
        if (value.is_string()) out[key] = value.get<std::string>();
    return out;
}

} // namespace

TEST(AppTranslationTables, EveryLanguageHasEveryTextWithFittingPlaceholders) {
    std::set<std::string> keys;
    std::map<std::string, std::map<std::string, std::string>> byLanguage;
    for (AppLanguage l : AppLanguage::allCases()) {
        if (l == AppLanguage::system || l == AppLanguage::english) continue;
        const fs::path file = tables / (std::string(l.rawValue()) + ".json");
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        byLanguage[std::string(l.rawValue())] = strings(file);
        for (const auto& [key, text] : byLanguage[std::string(l.rawValue())]) keys.insert(key);
    }
    ASSERT_FALSE(keys.empty());
    for (const auto& [language, table] : byLanguage) {
        for (const std::string& key : keys) {
            auto it = table.find(key);
            ASSERT_NE(it, table.end()) << language << " lacks \"" << key << "\"";
            // The app's texts take a name ("%@") or a count ("%lld").
            const auto filled = key.find("%lld") != std::string::npos ? brevanto::text::format(it->second, 3)
                                                                       : brevanto::text::format(it->second, "Desk");
            EXPECT_TRUE(filled) << language << ": " << it->second;
            EXPECT_EQ(key.find("%@") != std::string::npos, it->second.find("%@") != std::string::npos) << language << key;
            EXPECT_EQ(key.find("%lld") != std::string::npos, it->second.find("%lld") != std::string::npos) << language << key;
        }
    }
}

TEST(AppTranslationTables, TheAppOffersEveryLanguage) {
    Translator::reset();
    Translator::addSource(*brevanto::files::Bundle::open(tables));
    EXPECT_EQ(Translator::availableLanguages().size(), AppLanguage::allCases().size());
    Translator::configure(AppLanguage::japanese, std::string("colour"));
    EXPECT_EQ(Translator::tr("Show Jobs"), "ジョブを表示");
    Translator::reset();
}
