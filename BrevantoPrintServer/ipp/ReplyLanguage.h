#pragma once
// The language of the texts a reply carries (its status-message). A client
// names the language it reads in its request's attributes-natural-language;
// the server answers in it where its translation tables have the text, and
// in English otherwise, and the reply's own attributes-natural-language says
// which.
#include <span>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/ipp/IPPMessage.h"
#include "platform/text/Format.h"

namespace brevanto::ipp {

// A text of a reply and the natural language it is in ("en", "de",
// "pt-br", "zh-hans").
struct ReplyText {
    std::string text;
    std::string naturalLanguage = "en";
};

// The request's attributes-natural-language as sent ("de-DE"); empty when
// it has none.
std::string_view requestedNaturalLanguage(const IPPAttributes& attributes);

// `key`, an English text of the translation tables with its "%@" filled from
// `arguments`, in the language `requested` names when the tables have it,
// else in English.
ReplyText replyText(std::string_view requested, std::string_view key,
                    std::span<const text::FormatArgument> arguments = {});
template <class... Args>
    requires(sizeof...(Args) > 0 && (std::constructible_from<text::FormatArgument, Args> && ...))
ReplyText replyText(std::string_view requested, std::string_view key, Args&&... args) {
    const text::FormatArgument list[] = {text::FormatArgument(std::forward<Args>(args))...};
    return replyText(requested, key, std::span<const text::FormatArgument>(list));
}

// Marks a constant as a key of the tables that a reply translates later.
constexpr std::string_view replyKey(std::string_view key) { return key; }

} // namespace brevanto::ipp
