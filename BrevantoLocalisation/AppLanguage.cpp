/*
 * Maps the language enum to its stored codes, picker names and the codes of a preference list. A
 * case's numeric value is its index into one table of rows, so the enum, that table and the list
 * of all cases must keep the same order. Preference codes are split into lowercased pieces and
 * matched by the first piece, while Chinese and Portuguese follow rules of their own. Resolving
 * walks the preference list through that mapping and ends at English, so it never yields `system`.
 */
#include "BrevantoLocalisation/AppLanguage.h"

#include <algorithm>
#include <vector>

#include "BrevantoLocalisation/Translator.h"
#include "platform/text/PreferredLanguages.h"

namespace brevanto::localisation {

namespace {

struct Row {
    std::string_view raw;
    std::string_view native;
};

// The first row has no native name because nativeName() answers that case through the translator.
constexpr std::array<Row, 12> rows = {{
    {"System", ""},
    {"de", "Deutsch"},
    {"en", "English"},
    {"es", "Español"},
    {"fr", "Français"},
    {"ja", "日本語"},
    {"nl", "Nederlands"},
    {"it", "Italiano"},
    {"ru", "Русский"},
    {"zh-Hans", "简体中文"},
    {"pt-BR", "Português do Brasil"},
    {"ko", "한국어"},
}};

std::string lowercasedASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

const std::array<AppLanguage, 12>& AppLanguage::allCases() {
    static const std::array<AppLanguage, 12> cases = {
        system, german, english, spanish, french, japanese, dutch, italian, russian,
        simplifiedChinese, brazilianPortuguese, korean,
    };
    return cases;
}

std::string_view AppLanguage::rawValue() const { return rows[case_].raw; }

std::optional<AppLanguage> AppLanguage::initRawValue(std::string_view raw) {
    for (AppLanguage l : allCases())
        if (l.rawValue() == raw) return l;
    return std::nullopt;
}

std::string AppLanguage::nativeName() const {
    if (case_ == system) return Translator::tr("System");
    return std::string(rows[case_].native);
}

std::optional<AppLanguage> AppLanguage::fromLanguageCode(std::string_view code) {
    std::vector<std::string> pieces;
    while (!code.empty()) {
        const std::size_t dash = code.find('-');
        // Empty pieces are skipped, so "--fr--CA" yields "fr" and "ca".
        if (dash != 0) pieces.push_back(lowercasedASCII(code.substr(0, dash)));
        // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
        // not end.
        if (dash == std::string_view::npos) break;
        code.remove_prefix(dash + 1);
    }
    if (pieces.empty()) return std::nullopt;
    auto has = [&](std::string_view p) { return std::find(pieces.begin(), pieces.end(), p) != pieces.end(); };
    if (pieces.front() == "zh") {
        // The script outranks the region: "zh-Hant-CN" gives none although CN alone would mean
        // Simplified, and "zh-Hans-HK" stays Simplified.
        if (has("hant")) return std::nullopt;
        if (has("hans")) return simplifiedChinese;
        if (has("tw") || has("hk") || has("mo")) return std::nullopt;
        return simplifiedChinese;
    }
    if (pieces.front() == "pt") return brazilianPortuguese;
    // Raw values with a dash ("zh-Hans", "pt-BR") can never equal a single piece, which is why
    // both languages are settled above.
    for (AppLanguage l : allCases()) {
        if (l == system) continue;
        if (lowercasedASCII(l.rawValue()) == pieces.front()) return l;
    }
    return std::nullopt;
}

AppLanguage AppLanguage::resolved(std::span<const std::string> preferredLanguages) const {
    if (case_ != system) return *this;
    for (const std::string& code : preferredLanguages)
        if (auto l = fromLanguageCode(code)) return *l;
    return english;
}

AppLanguage AppLanguage::resolved() const {
    if (case_ != system) return *this;
    return resolved(text::preferredLanguages());
}

json::Json AppLanguage::toJSON() const { return json::Json(std::string(rawValue())); }

std::optional<AppLanguage> AppLanguage::fromJSON(const json::Json& value) {
    auto s = json::asString(value);
    if (!s) return std::nullopt;
    return initRawValue(*s);
}

std::size_t AppLanguage::hash() const { return std::hash<std::string_view>{}(rawValue()); }

} // namespace brevanto::localisation
