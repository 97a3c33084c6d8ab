/*
 * Turns a notification's English key into the text the user sees. localizedNotificationText first
 * asks the app's settings file for a chosen language and otherwise takes the one worked out once
 * for the process; notificationTextIn then looks up the key, applies the brand rule and puts in
 * the arguments. Both sources of a language go through notificationLanguageFor, so a tag from the
 * settings and a tag from the system are matched by the same rules. English is not in the table:
 * it is what remains when no language or no translation is found, and the key itself is then the
 * text.
 */
#include "BrevantoPrintServer/delivery/NotificationTexts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/files/GuardedFileReader.h"
#include "platform/text/Format.h"
#include "platform/text/PreferredLanguages.h"
#include "shared-model/Edition.h"

namespace brevanto::server {

namespace {

// Every key has a text in every language of the table, in this order.
constexpr std::array<std::string_view, 10> languages = {"fr", "de", "es", "it", "nl", "pt-BR", "ru", "ja", "ko", "zh-Hans"};

// texts[i] belongs to languages[i], so the order inside an entry matters as much as its content.
// An entry with too few texts still compiles and leaves empty views at its end, so a new language
// needs its text added to each entry at the same position.
struct Entry {
    std::string_view key;
    std::array<std::string_view, languages.size()> texts;
};

// "Brevanto" is rewritten by the brand rule when a text is used.
constexpr Entry entries[] = {
    {"Printed %@ → %@",
     {
         "%1$@ imprimé → %2$@",
         "%1$@ gedruckt → %2$@",
         "%1$@ impreso → %2$@",
         "%1$@ stampato → %2$@",
         "%1$@ geprint → %2$@",
         "%1$@ impresso → %2$@",
         "%1$@ напечатано → %2$@",
         "%1$@ を印刷しました → %2$@",
         "%1$@ 인쇄됨 → %2$@",
         "已打印 %1$@ → %2$@",
     }},
    {"Failed to print %@ → %@",
     {
         "Échec de l’impression de %1$@ → %2$@",
         "%1$@ konnte nicht gedruckt werden → %2$@",
         "No se pudo imprimir %1$@ → %2$@",
         "Impossibile stampare %1$@ → %2$@",
         "%1$@ kon niet worden geprint → %2$@",
         "Falha ao imprimir %1$@ → %2$@",
         "Не удалось напечатать %1$@ → %2$@",
         "%1$@ の印刷に失敗しました → %2$@",
         "%1$@ 인쇄 실패 → %2$@",
         "打印 %1$@ 失败 → %2$@",
     }},
    {"Print job held",
     {
         "Travail d’impression en attente",
         "Druckauftrag angehalten",
         "Trabajo de impresión retenido",
         "Lavoro di stampa in attesa",
         "Printtaak vastgehouden",
         "Trabalho de impressão retido",
         "Задание печати удержано",
         "印刷ジョブを保留しました",
         "인쇄 작업 보류됨",
         "打印作业已暂挂",
     }},
    {"A device",
     {
         "Un appareil",
         "Ein Gerät",
         "Un dispositivo",
         "Un dispositivo",
         "Een apparaat",
         "Um dispositivo",
         "Устройство",
         "デバイス",
         "기기",
         "某设备",
     }},
    {"%@ isn't approved to print. Approve it in Brevanto Print ▸ Settings ▸ Devices.",
     {
         "%@ n’est pas autorisé à imprimer. Approuvez-le dans Brevanto Print ▸ Réglages ▸ Appareils.",
         "%@ ist nicht zum Drucken genehmigt. Genehmigen Sie es in Brevanto Print ▸ Einstellungen ▸ "
         "Geräte.",
         "%@ no está aprobado para imprimir. Apruébalo en Brevanto Print ▸ Ajustes ▸ Dispositivos.",
         "%@ non è approvato per la stampa. Approvalo in Brevanto Print ▸ Impostazioni ▸ Dispositivi.",
         "%@ is niet goedgekeurd om te printen. Keur het goed in Brevanto Print ▸ Instellingen ▸ "
         "Apparaten.",
         "%@ não está aprovado para imprimir. Aprove no Brevanto Print ▸ Ajustes ▸ Dispositivos.",
         "%@ не одобрено для печати. Одобрите его в Brevanto Print ▸ Настройки ▸ Устройства.",
         "%@ には印刷が許可されていません。Brevanto Print ▸ 設定 ▸ デバイス で承認してください。",
         "%@은(는) 인쇄가 승인되지 않았습니다. Brevanto Print ▸ 설정 ▸ 기기에서 승인하세요.",
         "%@ 未获准打印。请在 Brevanto Print ▸ 设置 ▸ 设备 中批准。",
     }},
};

using Table = std::map<std::string_view, std::map<std::string_view, std::string_view>, std::less<>>;

// language → key → text, built on first use and never changed.
const Table& notificationTexts() {
    // A static local is initialised once even when several threads arrive together, and afterwards
    // the map is only read, so lookups need no lock.
    static const Table table = [] {
        Table t;
        // Turns the entries round from key first to language first: with i = 1, "Druckauftrag
        // angehalten" lands under "de" and then "Print job held".
        for (std::size_t i = 0; i < languages.size(); ++i)
            for (const Entry& e : entries) t[languages[i]][e.key] = e.texts[i];
        return t;
    }();
    return table;
}

// Splits a language tag at its dashes into lower-case pieces and drops empty ones: "zh-Hant-TW"
// gives zh, hant, tw, while "" and "-" give nothing. Only a dash separates, so "de_DE" would stay
// one piece, "de_de".
std::vector<std::string> lowerCasePieces(std::string_view tag) {
    std::vector<std::string> pieces;
    while (!tag.empty()) {
        const std::size_t dash = tag.find('-');
        std::string piece(tag.substr(0, dash));
        // The cast to unsigned char is needed because tolower is undefined for the negative values
        // a plain char can hold.
        for (char& c : piece) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!piece.empty()) pieces.push_back(std::move(piece));
        // The last piece must end the loop here: npos + 1 wraps to 0, so remove_prefix would take
        // nothing away and the loop would never finish.
        if (dash == std::string_view::npos) break;
        tag.remove_prefix(dash + 1);
    }
    return pieces;
}

// The answer for one preferred language: a table language, English (an
// empty text), or none to go on with the next one.
std::optional<std::string> languageOf(std::string_view tag) {
    const auto pieces = lowerCasePieces(tag);
    if (pieces.empty()) return std::nullopt;
    const auto has = [&](std::string_view p) { return std::find(pieces.begin(), pieces.end(), p) != pieces.end(); };
    const std::string& first = pieces.front();
    // Chinese is decided by script first and by region only when no script is given, so the order
    // of these tests matters.
    if (first == "zh") {
        // Traditional Chinese has no texts of its own.
        if (has("hant")) return std::nullopt;
        // A named script outweighs the region: "zh-Hans-HK" is answered here, before the region
        // test could turn it away.
        if (has("hans")) return "zh-Hans";
        if (has("tw") || has("hk") || has("mo")) return std::nullopt;
        // A bare "zh" and a tag such as "zh-CN" or "zh-SG" end here.
        return "zh-Hans";
    }
    if (first == "pt") return "pt-BR";
    // The empty string stops the search, where none would let a later language win: for "en-US"
    // followed by "de-DE" the answer is English, not German.
    if (first == "en") return std::string();
    // Only the first piece is compared, in lower case, so "de-AT" finds "de". Table names such as
    // "pt-BR" and "zh-Hans" can't match this way, which is why they have branches above; a new
    // language with a region or script in its name needs one too.
    if (notificationTexts().contains(first)) return first;
    return std::nullopt;
}

// Reduces a failed format to none, so that the caller can try its next text without looking at the
// error.
std::optional<std::string> formatted(std::string_view format, std::span<const text::FormatArgument> arguments) {
    auto out = text::format(format, arguments);
    if (!out) return std::nullopt;
    return std::move(*out);
}

} // namespace

// Looks up the language, then the key, both by exact spelling. The view returned points at a
// string literal and stays valid for the life of the process.
std::optional<std::string_view> notificationTranslation(std::string_view language, std::string_view key) {
    const Table& table = notificationTexts();
    auto lang = table.find(language);
    if (lang == table.end()) return std::nullopt;
    auto text = lang->second.find(key);
    if (text == lang->second.end()) return std::nullopt;
    return text->second;
}

// Takes the first tag that gets an answer: "sv", "de-DE", "fr" gives "de", as "sv" has no texts
// and "fr" is never reached. An English answer and an exhausted list both come out as none.
std::optional<std::string> notificationLanguageFor(std::span<const std::string> preferred) {
    for (const std::string& tag : preferred) {
        if (auto answer = languageOf(tag)) {
            if (answer->empty()) return std::nullopt;
            return answer;
        }
    }
    return std::nullopt;
}

const std::optional<std::string>& notificationLanguage() {
    static const std::optional<std::string> language = notificationLanguageFor(text::preferredLanguages());
    return language;
}

std::string notificationTextIn(const std::optional<std::string>& language, std::string_view key,
                               std::initializer_list<std::string_view> arguments) {
    std::optional<std::string_view> translation;
    if (language) translation = notificationTranslation(*language, key);
    // The brand rule runs before the arguments go in, so a document or device name that happens to
    // contain the brand is shown unchanged.
    const std::string branded = model::Edition::brand(translation.value_or(key));
    if (arguments.size() == 0) return branded;
    std::vector<text::FormatArgument> args(arguments.begin(), arguments.end());
    if (auto out = formatted(branded, args)) return std::move(*out);
    // A text that is no valid format for these arguments: the English one
    // filled in when that works, else the text as it stands.
    if (translation) {
        // Tried only after a translation, since without one the text that just failed was already
        // the English key.
        if (auto out = formatted(model::Edition::brand(key), args)) return std::move(*out);
    }
    return branded;
}

// Reads the settings line by line and lets the first matching entry decide. Callers must keep the
// two empty results apart: "" is a choice of English, none is no choice at all.
std::optional<std::string> appInterfaceLanguage(const std::filesystem::path& settingsFile) {
    // Read at each notification, from a folder of the user's where a FIFO
    // would hold up the notifying job and /dev/zero would never end; a link
    // is followed, as dotfile managers keep ~/.config behind links.
    static files::GuardedFileReader* reader =
        new files::GuardedFileReader([](const std::string& line) { serverLog("[Notify] " + line); });
    const auto text = reader->read(settingsFile, maxAppSettingsBytes, files::GuardedFileReader::Links::follow);
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string line;
    bool general = false;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF file in place; kept, it would spoil both
        // the "[General]" comparison and the language code.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Each group header sets the flag anew, so an appLanguage entry in another group is
            // ignored.
            general = line == "[General]";
            continue;
        }
        constexpr std::string_view key = "appLanguage=";
        if (!general || !line.starts_with(key)) continue;
        const std::string code = line.substr(key.size());
        if (code.empty() || code == "System") return std::nullopt;
        // A list of one sends the choice through the same matching as the system's tags: "de-DE"
        // becomes "de". A chosen language without texts also ends as "", so it gives English and
        // not the system's language.
        const std::string list[] = {code};
        // A choice of English is English even where the system prefers another.
        return notificationLanguageFor(list).value_or(std::string());
    }
    return std::nullopt;
}

std::filesystem::path appSettingsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    // Only an absolute XDG_CONFIG_HOME counts; an empty or relative one is passed over in favour
    // of HOME.
    if (config && *config == '/') base = config;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::filesystem::path(home) / ".config";
    else return {};
    return base / "Brevanto" / "BrevantoPrintColour.conf";
}

// The test below asks whether a choice exists, not whether it is empty. A chosen "" is therefore
// handed on as none, which gives English, and the process's language is used only when nothing was
// chosen.
std::string localizedNotificationText(std::string_view key, std::initializer_list<std::string_view> arguments) {
    // Read at every notification: the user may switch the app's language
    // while the server runs.
    if (const auto chosen = appInterfaceLanguage(appSettingsFile()))
        return notificationTextIn(chosen->empty() ? std::nullopt : chosen, key, arguments);
    return notificationTextIn(notificationLanguage(), key, arguments);
}

} // namespace brevanto::server
