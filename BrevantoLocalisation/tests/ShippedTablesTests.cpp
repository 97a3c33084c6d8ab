#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "BrevantoLocalisation/AppLanguage.h"
#include "platform/files/Files.h"
#include "platform/json/Json.h"
#include "platform/text/Format.h"

namespace fs = std::filesystem;
using brevanto::localisation::AppLanguage;
using brevanto::text::FormatArgument;

namespace {

// Arguments of the kinds the English key's placeholders take.
std::vector<FormatArgument> argumentsFor(const std::string& key) {
    static const std::regex placeholder(R"(%(?:(\d+)\$)?[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|q|L|z|j|t)?([@sdiuxXofFeEgG%]))");
    std::vector<std::optional<FormatArgument>> byPosition;
    std::size_t next = 0;
    for (auto it = std::sregex_iterator(key.begin(), key.end(), placeholder); it != std::sregex_iterator(); ++it) {
        const char conversion = (*it)[2].str()[0];
        if (conversion == '%') continue;
        const std::size_t index = (*it)[1].matched ? std::stoul((*it)[1].str()) - 1 : next++;
        if (byPosition.size() <= index) byPosition.resize(index + 1);
        if (conversion == '@' || conversion == 's') byPosition[index] = FormatArgument("text");
        else if (std::string_view("diuxXo").find(conversion) != std::string_view::npos) byPosition[index] = FormatArgument(7);
        else byPosition[index] = FormatArgument(1.5);
    }
    std::vector<FormatArgument> out;
    for (auto& a : byPosition) out.push_back(a ? *a : FormatArgument("unused"));
    return out;
}

// Every table the library ships reads strictly, is named after a language
// (and the edition), and fills with the arguments its English keys take, so no
// shipped translation ever falls back at run time.
TEST(ShippedTables, EveryTableIsWellFormedAndFitsItsKeys) {
    std::set<std::string> codes;
    for (AppLanguage l : AppLanguage::allCases())
        if (l != AppLanguage::system) codes.emplace(l.rawValue());
    std::set<std::string> baseTables;
    for (const auto& entry : fs::directory_iterator(LOCALISATION_SOURCE_RESOURCES)) {
        const std::string stem = entry.path().stem().string();
        ASSERT_EQ(entry.path().extension(), ".json") << entry.path();
        const bool overlay = stem.ends_with("-colour");
        const std::string code = overlay ? stem.substr(0, stem.size() - 7) : stem;
        EXPECT_TRUE(codes.count(code)) << entry.path();
        if (!overlay) baseTables.insert(code);

        auto bytes = brevanto::files::readFile(entry.path());
        ASSERT_TRUE(bytes) << entry.path();
        auto doc = brevanto::json::parse(*bytes);
        ASSERT_TRUE(doc && doc->is_object()) << entry.path();
        ASSERT_TRUE(doc->contains("strings")) << entry.path();
        for (const auto& [section, entries] : doc->items()) {
            ASSERT_TRUE(entries.is_object()) << entry.path() << " " << section;
            for (const auto& [key, text] : entries.items()) {
                ASSERT_TRUE(text.is_string()) << entry.path() << " " << key;
                const auto args = argumentsFor(key);
                // Without arguments the translator shows the text as it is, so a
                // lone "%" (as in "Opacity (%)") is plain text; the translation
                // must then take no arguments either.
                if (args.empty()) {
                    EXPECT_TRUE(argumentsFor(text.get<std::string>()).empty()) << entry.path() << ": " << key;
                    continue;
                }
                ASSERT_TRUE(brevanto::text::format(key, args)) << key;
                auto filled = brevanto::text::format(text.get<std::string>(), args);
                EXPECT_TRUE(filled) << entry.path() << ": " << key << ": " << filled.error().message;
            }
        }
    }
    codes.erase("en");
    EXPECT_EQ(baseTables, codes) << "one base table per language but English";
}

} // namespace
