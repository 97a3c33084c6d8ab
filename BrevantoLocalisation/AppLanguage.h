#pragma once
// The interface language the user picks: follow the system, or one of eleven
// languages. The raw value names the translation tables and is what settings
// store.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/Json.h"

namespace brevanto::localisation {

class AppLanguage {
public:
    enum Case : std::uint8_t {
        system,
        german,
        english,
        spanish,
        french,
        japanese,
        dutch,
        italian,
        russian,
        simplifiedChinese,
        brazilianPortuguese,
        korean,
    };

    constexpr AppLanguage(Case c) : case_(c) {}
    constexpr Case value() const { return case_; }
    friend constexpr bool operator==(AppLanguage, AppLanguage) = default;

    // Every case, in declaration order.
    static const std::array<AppLanguage, 12>& allCases();

    // "System", "de", "en", "es", "fr", "ja", "nl", "it", "ru", "zh-Hans", "pt-BR", "ko".
    std::string_view rawValue() const;
    // The case whose raw value is exactly `raw` (letter case counts).
    static std::optional<AppLanguage> initRawValue(std::string_view raw);

    // The name for a language picker: each language in its own language;
    // `system` as the translation of "System".
    std::string nativeName() const;

    // The case for one code of a preference list ("de-AT", "zh-Hant-TW"):
    // Traditional Chinese is not offered, any Portuguese is Brazilian, and
    // otherwise the first piece before "-" must be one of the two-letter codes.
    static std::optional<AppLanguage> fromLanguageCode(std::string_view code);

    // A concrete language: the case itself, or for `system` the first code of
    // `preferredLanguages` that maps to a case, else `english`.
    AppLanguage resolved(std::span<const std::string> preferredLanguages) const;
    // The same against the system's current preference list.
    AppLanguage resolved() const;

    // A JSON string of the raw value; decoding anything else gives none.
    json::Json toJSON() const;
    static std::optional<AppLanguage> fromJSON(const json::Json& value);
    std::size_t hash() const;

private:
    Case case_;
};

} // namespace brevanto::localisation

template <>
struct std::hash<brevanto::localisation::AppLanguage> {
    std::size_t operator()(brevanto::localisation::AppLanguage l) const noexcept { return l.hash(); }
};
