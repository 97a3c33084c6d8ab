/*
 * Finds the language a request names and produces reply text in it, paired with the language
 * actually used.
 */
#include "BrevantoPrintServer/ipp/ReplyLanguage.h"

#include "BrevantoLocalisation/Translator.h"
#include "platform/text/Unicode.h"

namespace brevanto::ipp {

// The view points into `attributes`, which must outlive it.
std::string_view requestedNaturalLanguage(const IPPAttributes& attributes) {
    for (const IPPAttribute& a : attributes)
        if (a.name == "attributes-natural-language") return isValidUTF8(a.value) ? a.value : std::string_view();
    return {};
}

ReplyText replyText(std::string_view requested, std::string_view key, std::span<const text::FormatArgument> arguments) {
    using localisation::AppLanguage;
    // Only a language the client names: never the system's, which the
    // server's own process may follow.
    const auto language = requested.empty() ? std::nullopt : AppLanguage::fromLanguageCode(requested);
    // The key is itself the English text, so English needs no lookup.
    if (language && *language != AppLanguage::english)
        if (auto translated = localisation::Translator::translation(*language, key, arguments))
            return {std::move(*translated), text::lowercased(language->rawValue())};
    if (arguments.empty()) return {std::string(key), "en"};
    // If formatting fails, the key is sent with its placeholders unfilled, so the reply still has
    // a text.
    auto filled = text::format(key, arguments);
    return {filled ? std::move(*filled) : std::string(key), "en"};
}

} // namespace brevanto::ipp
