#pragma once
// The server's own notification texts. The server has no window and no
// language setting: it speaks in the first of the user's preferred
// languages that its small table has, or in English. The keys are the
// English texts; a translation fills its arguments by position ("%1$@").
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevanto::server {

// The translation of `key` into the table language `language` ("fr", "de",
// "es", "it", "nl", "pt-BR", "ru", "ja", "ko", "zh-Hans") as the table holds
// it, before the brand rule; none for a key or language the table lacks.
std::optional<std::string_view> notificationTranslation(std::string_view language, std::string_view key);

// The table language for `preferred` (most preferred first): a language
// without texts is passed over, English ends the search. None means English.
// "zh-Hant-TW", "de-DE" → "de"; "zh-HK" → none; "pt-PT" → "pt-BR".
std::optional<std::string> notificationLanguageFor(std::span<const std::string> preferred);

// This process's table language, from LANGUAGE, then LC_ALL, LC_MESSAGES,
// LANG, worked out on the first call and kept: a change of the user's
// languages takes effect when the server starts again.
const std::optional<std::string>& notificationLanguage();

// `key` in `language` (English when none, or when the table has no entry),
// with the edition's brand rule applied and, when there are arguments, the
// arguments put in ("%@" in order, "%1$@" by position). Without arguments a
// "%" stays as it is.
std::string notificationTextIn(const std::optional<std::string>& language, std::string_view key,
                               std::initializer_list<std::string_view> arguments);

// The interface language the user chose in the configuration app, from the
// app's settings file (the "appLanguage" of its [General] group): the table
// language, "" for English, none when the app follows the system or the
// file or the entry is missing. Only a regular file (a link is followed to
// one) of at most maxAppSettingsBytes is read, without blocking; a refusal is
// told once in the server's log and the system's language stands.
inline constexpr std::uintmax_t maxAppSettingsBytes = std::uintmax_t(4) << 20;
std::optional<std::string> appInterfaceLanguage(const std::filesystem::path& settingsFile);
// The app's settings file: $XDG_CONFIG_HOME (else ~/.config)
// /Brevanto/BrevantoPrintColour.conf; empty without a home.
std::filesystem::path appSettingsFile();

// The same in the interface language chosen in the app, else in this
// process's language. Safe from any thread.
std::string localizedNotificationText(std::string_view key, std::initializer_list<std::string_view> arguments);

} // namespace brevanto::server
