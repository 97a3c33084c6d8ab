/*
 * Checks how a print notification gets its words: a language is chosen, the English text is looked
 * up as a key in that language's table, the brand is put in and the arguments are filled in. The
 * tests take these steps one at a time, then join them through `localizedNotificationText`, which
 * asks the app's settings file first and the process environment after that. An empty optional as
 * the language means that no table applies and the English key itself is shown. Tests that need
 * files work in a temporary folder, and those that need another environment run in a child
 * process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BrevantoPrintServer/delivery/NotificationTexts.h"
#include "platform/log/tests/LogCapture.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::server;

namespace {

// These English texts are both the lookup keys and the wording shown when no table applies, so a
// changed character here also changes the key. They must stay above `translations`, whose
// initializer copies them: globals of one source file are initialized in the order they are
// written.
const std::string printed = "Printed %@ → %@";
const std::string failed = "Failed to print %@ → %@";
const std::string held = "Print job held";
const std::string device = "A device";
// The only key with one argument that is also inside a sentence. It names the brand, so it serves
// to test the brand replacement too.
const std::string approve = "%@ isn't approved to print. Approve it in Brevanto Print ▸ Settings ▸ Devices.";

// One expected row. Texts with two arguments number them (`%1$@`, `%2$@`), so a translation can
// move them without changing the order in which callers pass them; with one argument a plain `%@`
// is enough.
struct Translation {
    std::string language, key, text;
};

// Written out language by language, as translators deliver them.
const std::vector<Translation> translations = {
    {"fr", printed, "%1$@ imprimé → %2$@"},
    {"fr", failed, "Échec de l’impression de %1$@ → %2$@"},
    {"fr", held, "Travail d’impression en attente"},
    {"fr", device, "Un appareil"},
    {"fr", approve, "%@ n’est pas autorisé à imprimer. Approuvez-le dans Brevanto Print ▸ Réglages ▸ Appareils."},

    {"de", printed, "%1$@ gedruckt → %2$@"},
    {"de", failed, "%1$@ konnte nicht gedruckt werden → %2$@"},
    {"de", held, "Druckauftrag angehalten"},
    {"de", device, "Ein Gerät"},
    {"de", approve,
     "%@ ist nicht zum Drucken genehmigt. Genehmigen Sie es in Brevanto Print ▸ Einstellungen ▸ Geräte."},

    {"es", printed, "%1$@ impreso → %2$@"},
    {"es", failed, "No se pudo imprimir %1$@ → %2$@"},
    {"es", held, "Trabajo de impresión retenido"},
    {"es", device, "Un dispositivo"},
    {"es", approve, "%@ no está aprobado para imprimir. Apruébalo en Brevanto Print ▸ Ajustes ▸ Dispositivos."},

    {"it", printed, "%1$@ stampato → %2$@"},
    {"it", failed, "Impossibile stampare %1$@ → %2$@"},
    {"it", held, "Lavoro di stampa in attesa"},
    {"it", device, "Un dispositivo"},
    {"it", approve, "%@ non è approvato per la stampa. Approvalo in Brevanto Print ▸ Impostazioni ▸ Dispositivi."},

    {"nl", printed, "%1$@ geprint → %2$@"},
    {"nl", failed, "%1$@ kon niet worden geprint → %2$@"},
    {"nl", held, "Printtaak vastgehouden"},
    {"nl", device, "Een apparaat"},
    {"nl", approve,
     "%@ is niet goedgekeurd om te printen. Keur het goed in Brevanto Print ▸ Instellingen ▸ Apparaten."},

    {"pt-BR", printed, "%1$@ impresso → %2$@"},
    {"pt-BR", failed, "Falha ao imprimir %1$@ → %2$@"},
    {"pt-BR", held, "Trabalho de impressão retido"},
    {"pt-BR", device, "Um dispositivo"},
    {"pt-BR", approve, "%@ não está aprovado para imprimir. Aprove no Brevanto Print ▸ Ajustes ▸ Dispositivos."},

    {"ru", printed, "%1$@ напечатано → %2$@"},
    {"ru", failed, "Не удалось напечатать %1$@ → %2$@"},
    {"ru", held, "Задание печати удержано"},
    {"ru", device, "Устройство"},
    {"ru", approve, "%@ не одобрено для печати. Одобрите его в Brevanto Print ▸ Настройки ▸ Устройства."},

    {"ja", printed, "%1$@ を印刷しました → %2$@"},
    {"ja", failed, "%1$@ の印刷に失敗しました → %2$@"},
    {"ja", held, "印刷ジョブを保留しました"},
    {"ja", device, "デバイス"},
    {"ja", approve, "%@ には印刷が許可されていません。Brevanto Print ▸ 設定 ▸ デバイス で承認してください。"},

    {"ko", printed, "%1$@ 인쇄됨 → %2$@"},
    {"ko", failed, "%1$@ 인쇄 실패 → %2$@"},
    {"ko", held, "인쇄 작업 보류됨"},
    {"ko", device, "기기"},
    {"ko", approve, "%@은(는) 인쇄가 승인되지 않았습니다. Brevanto Print ▸ 설정 ▸ 기기에서 승인하세요."},

    {"zh-Hans", printed, "已打印 %1$@ → %2$@"},
    {"zh-Hans", failed, "打印 %1$@ 失败 → %2$@"},
    {"zh-Hans", held, "打印作业已暂挂"},
    {"zh-Hans", device, "某设备"},
    {"zh-Hans", approve, "%@ 未获准打印。请在 Brevanto Print ▸ 设置 ▸ 设备 中批准。"},
};

// Takes the list by value so that a test case's const vector can be handed over, and turns the
// result into an optional string that compares directly with the expected column.
std::optional<std::string> languageFor(std::vector<std::string> preferred) {
    return notificationLanguageFor(preferred);
}

} // namespace

TEST(NotificationTexts, EveryTranslationIsTheTablesTextExactly) {
    // Ten languages times five keys. Without the count, a row lost from the list above would go
    // unnoticed, because the loop only checks the rows it finds; a new language or key has to
    // raise it.
    ASSERT_EQ(translations.size(), 50u);
    for (const auto& t : translations) {
        auto text = notificationTranslation(t.language, t.key);
        // Stops here when an entry is absent, since the next line reads through the optional. The
        // language and key in the message tell which row failed.
        ASSERT_TRUE(text) << t.language << ": " << t.key;
        EXPECT_EQ(*text, t.text) << t.language << ": " << t.key;
    }
    // The marks translators are most likely to get wrong.
    EXPECT_NE(std::string(*notificationTranslation("fr", held)).find("\u2019"), std::string::npos);
    // The escapes name the code points (U+25B8 here, U+2192 below), so a look-alike typed into
    // both the table and the list above would still be caught.
    EXPECT_NE(std::string(*notificationTranslation("de", approve)).find(" \u25B8 "), std::string::npos);
    EXPECT_NE(std::string(*notificationTranslation("ru", printed)).find(" \u2192 "), std::string::npos);
}

// No entry is an ordinary answer, not an error: the caller then keeps the English key. Traditional
// Chinese gets no entry rather than the Simplified text, and a known language still has none for a
// key outside its table.
TEST(NotificationTexts, EnglishHasNoTableAndUnknownsHaveNoEntry) {
    EXPECT_FALSE(notificationTranslation("en", held));
    EXPECT_FALSE(notificationTranslation("sv", held));
    EXPECT_FALSE(notificationTranslation("zh-Hant", held));
    EXPECT_FALSE(notificationTranslation("de", "Printer offline"));
}

TEST(NotificationTexts, ArgumentsBrandAndLanguage) {
    const std::optional<std::string> english;
    // With no language the key is the format: the first `%@` takes "Label", the second "Zebra".
    // The Dutch and Chinese lines below put the same two arguments into `%1$@` and `%2$@`.
    EXPECT_EQ(notificationTextIn(english, printed, {"Label", "Zebra"}), "Printed Label → Zebra");
    EXPECT_EQ(notificationTextIn("nl", printed, {"Label", "Zebra"}), "Label geprint → Zebra");
    EXPECT_EQ(notificationTextIn("zh-Hans", failed, {"Label", "Zebra"}), "打印 Label 失败 → Zebra");
    // The key says "Brevanto Print ▸" and the result "Brevanto Print Colour ▸": the brand is
    // replaced when the text is made, so keys and translations keep the short name.
    EXPECT_EQ(notificationTextIn(english, approve, {"Anna"}),
              "Anna isn't approved to print. Approve it in Brevanto Print Colour ▸ Settings ▸ Devices.");
    EXPECT_EQ(notificationTextIn("nl", approve, {"Anna"}),
              "Anna is niet goedgekeurd om te printen. Keur het goed in Brevanto Print Colour ▸ "
              "Instellingen ▸ Apparaten.");
    EXPECT_EQ(notificationTextIn("de", approve, {"Anna"}),
              "Anna ist nicht zum Drucken genehmigt. Genehmigen Sie es in Brevanto Print Colour ▸ "
              "Einstellungen ▸ Geräte.");
    EXPECT_EQ(notificationTextIn(english, device, {}), "A device");
    EXPECT_EQ(notificationTextIn("de", device, {}), "Ein Gerät");
    // Names from the network are arguments, never formats.
    EXPECT_EQ(notificationTextIn("fr", printed, {"100% %@ %1$@", "Desk"}), "100% %@ %1$@ imprimé → Desk");
}

TEST(NotificationTexts, KeysOutsideTheTableAreBrandedAndFormatted) {
    // German has no entry for this key, so the English text is used, yet it still goes through the
    // brand replacement and takes its arguments in order.
    EXPECT_EQ(notificationTextIn("de", "Brevanto Print saw %@ at %@", {"Box", "Desk"}),
              "Brevanto Print Colour saw Box at Desk");
    // The full name contains the short one, so a plain replacement would give "Brevanto Print
    // Colour Colour stays".
    EXPECT_EQ(notificationTextIn("de", "Brevanto Print Colour stays", {}), "Brevanto Print Colour stays");
    // Written as one word, the name is not taken for the brand. The percent sign survives because
    // an empty argument list skips formatting.
    EXPECT_EQ(notificationTextIn("de", "BrevantoPrint 50% off", {}), "BrevantoPrint 50% off")
        << "no arguments: no formatting";
    // "% o" after "100" is no valid placeholder, so the whole key is returned untouched: even the
    // proper `%@` at its end is not filled with "Box".
    EXPECT_EQ(notificationTextIn("de", "100% of %@", {"Box"}), "100% of %@")
        << "a key that is no format stays as it is";
}

TEST(NotificationTexts, PreferredLanguages) {
    // The list is tried in order and the first usable tag wins. English counts as usable and ends
    // the search with no language, so {"en", "de"} gives none, while Swedish is skipped and
    // {"sv-SE", "ja-JP"} gives "ja". Chinese of TW, HK or MO counts as Traditional and is passed
    // over unless the tag says Hans, as in "zh-Hans-HK". Portuguese of any region gets "pt-BR",
    // case does not matter, and empty or odd tags such as "--" are ignored.
    struct Case {
        std::vector<std::string> preferred;
        std::optional<std::string> language;
    } cases[] = {
        {{"en-US", "fr-FR"}, std::nullopt},
        {{"fr-CA"}, "fr"},
        {{"zh-Hant-TW", "de-DE"}, "de"},
        {{"zh-HK"}, std::nullopt},
        {{"zh-TW", "zh-MO", "ko-KR"}, "ko"},
        {{"zh-CN"}, "zh-Hans"},
        {{"zh"}, "zh-Hans"},
        {{"zh-Hans-HK"}, "zh-Hans"},
        {{"ZH-hant"}, std::nullopt},
        {{"pt-PT"}, "pt-BR"},
        {{"pt"}, "pt-BR"},
        {{"sv-SE", "ja-JP"}, "ja"},
        {{"sv-SE"}, std::nullopt},
        {{"DE-at"}, "de"},
        {{"--", "", "nl--NL"}, "nl"},
        {{"en", "de"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Joined only for the failure message, as the cases have no names of their own.
        std::string list;
        for (const auto& p : c.preferred) list += p + " ";
        EXPECT_EQ(languageFor(c.preferred), c.language) << list;
    }
}

// The process works its language out once, so each environment is tried
// in a fresh run of this test program.
static void expectProcessLanguage(std::vector<std::pair<const char*, std::optional<std::string>>> environment,
                           const std::string& key, const std::string& expected) {
    // The "threadsafe" style starts the test binary anew for the statement below. The "fast" style
    // only forks, and the child would inherit a language that an earlier test had already made the
    // process work out.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child does the comparison and reports it as its exit status, as that is what the parent
    // can check. The empty pattern accepts whatever the child prints.
    EXPECT_EXIT(
        {
            for (const auto& [name, value] : environment) {
                // An empty string and no value are different cases: the first sets the variable to
                // nothing, the second removes it. Variables that are not listed keep the value the
                // test run was started with.
                if (value) ::setenv(name, value->c_str(), 1);
                else ::unsetenv(name);
            }
            std::exit(localizedNotificationText(key, {}) == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << key << " should read " << expected;
}

// The settings are the user's to replace: a FIFO is not waited on (the
// notification would hold up its job), a link to /dev/zero is not read and a
// file past the bound is not read at all. Each leaves the choice to the
// system, told once in the log however many notifications follow.
TEST(NotificationTexts, SettingsThatAreNoPlainFileLeaveTheLanguageToTheSystem) {
    brevanto::test::TempDir dir;
    brevanto::test::LogCapture log;
    for (const auto kind : brevanto::test::hostileFiles()) {
        SCOPED_TRACE(brevanto::test::hostileFileName(kind));
        // Each kind gets a path of its own, so the log count below belongs to one kind alone.
        const auto file = dir.path() / ("BrevantoPrintColour " + std::to_string(int(kind)) + ".conf");
        // One byte past the bound is the smallest size that must be refused.
        ASSERT_TRUE(brevanto::test::makeHostileFile(kind, file, maxAppSettingsBytes + 1));
        // Read three times so that the single log line expected next shows that repeats stay
        // silent.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(appInterfaceLanguage(file), std::nullopt);
        EXPECT_EQ(log.starting("[Notify] Couldn't read " + file.string() + ": it is ").size(), 1u) << log.all();
    }
}

// The language chosen in the app comes before the system's; the app's
// "System", no entry or no file leave it to the system.
TEST(NotificationTexts, TheAppsInterfaceLanguageComesFirst) {
    brevanto::test::TempDir dir;
    const auto file = dir.path() / "BrevantoPrintColour.conf";
    // Three outcomes are told apart: a tag, the empty string for English chosen in the app, and no
    // value for leaving it to the system. Were "en" to give no value, a German system would
    // override the user's choice of English. The entry counts only under [General] and under its
    // exact key, and Windows line ends do not become part of the tag.
    struct Case {
        const char* contents;
        std::optional<std::string> language;
    } cases[] = {
        {"[General]\nappAppearance=dark\nappLanguage=de\n", "de"},
        {"[General]\r\nappLanguage=pt-BR\r\n", "pt-BR"},
        {"[General]\nappLanguage=zh-Hans\n", "zh-Hans"},
        {"[General]\nappLanguage=en\n", ""},
        {"[General]\nappLanguage=System\n", std::nullopt},
        {"[Other]\nappLanguage=de\n", std::nullopt},
        {"[General]\nAppleLanguages=de\n", std::nullopt},
    };
    for (const Case& c : cases) {
        // The temporary stream truncates the file and closes at the end of the statement, so the
        // read on the next line sees this case's contents and nothing else.
        std::ofstream(file) << c.contents;
        EXPECT_EQ(appInterfaceLanguage(file), c.language) << c.contents;
    }
    EXPECT_EQ(appInterfaceLanguage(dir.path() / "missing.conf"), std::nullopt);
    // A link to the settings (a dotfile manager's) is read through.
    std::ofstream(file) << "[General]\nappLanguage=de\n";
    std::filesystem::create_symlink(file, dir.path() / "linked.conf");
    EXPECT_EQ(appInterfaceLanguage(dir.path() / "linked.conf"), "de");

    // Points the configuration folder at the temporary one, so that the calls below find the file
    // by themselves instead of being given its path.
    brevanto::test::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
    std::filesystem::create_directories(dir.path() / "Brevanto");
    std::ofstream(dir.path() / "Brevanto" / "BrevantoPrintColour.conf") << "[General]\nappLanguage=de\n";
    EXPECT_EQ(appSettingsFile(), dir.path() / "Brevanto" / "BrevantoPrintColour.conf");
    EXPECT_EQ(localizedNotificationText("Printed %@ → %@", {"label.pdf", "Dock"}), "label.pdf gedruckt → Dock");
    // Rewritten within the same process: the next text comes out in English, so the app's choice
    // is read again and not kept from the first call, unlike the language of the environment.
    std::ofstream(dir.path() / "Brevanto" / "BrevantoPrintColour.conf") << "[General]\nappLanguage=en\n";
    EXPECT_EQ(localizedNotificationText("Printed %@ → %@", {"label.pdf", "Dock"}), "Printed label.pdf → Dock");
}

// In the first case Swedish has no texts and zh_TW counts as Traditional Chinese, so de_AT decides
// and LC_ALL is not reached. In the second, empty variables count as unset and pt_PT leads to the
// Brazilian texts.
TEST(NotificationTexts, TheProcessLanguageComesFromTheEnvironment) {
    // LANGUAGE first, with the glibc names; a language without texts is passed over.
    expectProcessLanguage({{"LANGUAGE", "sv_SE:zh_TW:de_AT"}, {"LC_ALL", "fr_FR.UTF-8"}}, held,
                          "Druckauftrag angehalten");
    // Then the first of LC_ALL, LC_MESSAGES, LANG that is set.
    expectProcessLanguage({{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", "pt_PT.UTF-8"}, {"LANG", "ja_JP.UTF-8"}},
                          device, "Um dispositivo");
    // With everything of higher rank removed, LANG decides. Removing them matters, as a value
    // inherited from the developer's shell would win.
    expectProcessLanguage({{"LANGUAGE", std::nullopt}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt},
                           {"LANG", "ko_KR.UTF-8"}},
                          device, "기기");
    // The C locale is a set value like any other: it ends the search with English, and the Korean
    // LANG is not consulted.
    expectProcessLanguage({{"LANGUAGE", std::nullopt}, {"LC_ALL", "C.UTF-8"}, {"LANG", "ko_KR.UTF-8"}}, device,
                          "A device");
}
