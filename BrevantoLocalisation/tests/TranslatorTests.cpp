/*
 * Drives the translator through its public functions, using the built-in tables and small table
 * files written to temporary folders. The translator's state belongs to the whole process, so the
 * fixture resets it before and after each test. Handlers survive a reset, so those registered here
 * share ownership of the data they touch instead of referring to a test's locals. Log messages are
 * captured where a test counts them. The last test stands outside the fixture, because it needs a
 * process that has not yet found the library's bundle.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BrevantoLocalisation/Translator.h"
#include "platform/files/Bundle.h"
#include "platform/log/SystemLog.h"
#include "platform/log/tests/LogCapture.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"

namespace fs = std::filesystem;
using brevanto::files::Bundle;
using brevanto::localisation::AppLanguage;
using brevanto::localisation::Translator;

using brevanto::test::ScopedEnv;

namespace {

// The English texts are the lookup keys, so they must match the keys of the shipped tables
// character for character.
const std::string agentEnabled = "Server agent is enabled.";
const std::string couldNotRegister = "Could not register the server agent: %@";
const std::string registered = "Registered server agent (status %lld).";
const std::string mailFailure = "The sendmail program couldn't send the message.";

// A bundle of the test's own, like the app's main bundle.
class TestBundle {
public:
    // Creates the folders on the way and replaces an existing file. Writing alone changes no
    // translation: the file is read at the next rebuild, so write it before addSource() or
    // configure().
    void write(const std::string& relative, const std::string& json) {
        fs::create_directories((dir_.path() / relative).parent_path());
        std::ofstream(dir_.path() / relative) << json;
    }
    // The folder itself is the bundle, so tables at its top are found without a subdirectory. A
    // failed open is not handled, so the folder must exist.
    Bundle bundle() const { return *Bundle::open(dir_.path()); }
    const fs::path& path() const { return dir_.path(); }

private:
    brevanto::test::TempDir dir_;
};


// Gives each test English, no edition, no added sources and an empty table. Handlers from earlier
// tests are still registered and run in later ones.
class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override { Translator::reset(); }
    // Drops the sources a test added. reset() reads no files, so it does not matter if their
    // folders are gone by then.
    void TearDown() override { Translator::reset(); }
};

TEST_F(TranslatorTest, BeforeAnyConfigurationTextsAreTheirKeys) {
    EXPECT_EQ(Translator::language(), AppLanguage::english);
    EXPECT_EQ(Translator::edition(), std::nullopt);
    EXPECT_EQ(Translator::tr(agentEnabled), agentEnabled);
    // No table entry exists, although tr() returned a text: that text was the key itself.
    EXPECT_FALSE(Translator::hasTranslation(agentEnabled));
    // The key serves as the format string when there is no translation.
    EXPECT_EQ(Translator::tr(couldNotRegister, "timed out"), "Could not register the server agent: timed out");
    // Without arguments nothing is formatted, so "% d" is not taken for a placeholder.
    EXPECT_EQ(Translator::tr("100% done"), "100% done");
}

TEST_F(TranslatorTest, BuiltInTablesTranslateEveryShippedLanguage) {
    const std::vector<std::pair<AppLanguage, std::string>> expected = {
        {AppLanguage::german, "Der Server-Agent ist aktiviert."},
        {AppLanguage::japanese, "サーバーエージェントは有効です。"},
        {AppLanguage::brazilianPortuguese, "O agente do servidor está ativado."},
        {AppLanguage::simplifiedChinese, "服务器代理已启用。"},
    };
    // Each language differs from the one before, so each round rebuilds the table from the
    // built-in files.
    for (const auto& [language, text] : expected) {
        Translator::configure(language, std::nullopt);
        EXPECT_EQ(Translator::tr(agentEnabled), text) << language.rawValue();
    }
    Translator::configure(AppLanguage::german, std::nullopt);
    // The number fills the placeholder of the German text, not that of the English key.
    EXPECT_EQ(Translator::tr(registered, 3), "Server-Agent registriert (Status 3).");
}

TEST_F(TranslatorTest, LaterSourcesBeatEarlierOnesAndOverlaysBeatBaseTables) {
    TestBundle main;
    main.write("de.json", R"({"strings": {
        "Server agent is enabled.": "Aus dem Hauptpaket.",
        "The sendmail program couldn't send the message.": "Hauptpaket: Mail"}})");
    main.write("de-colour.json", R"({"strings": {"Could not register the server agent: %@": "Farbe: %@"}})");
    // Still English here, so the rebuild yields an empty table; the German files are read by the
    // configure() below.
    Translator::addSource(main.bundle());

    ASSERT_TRUE(Translator::configure(AppLanguage::german, std::nullopt));
    EXPECT_EQ(Translator::tr(agentEnabled), "Aus dem Hauptpaket.");           // main de.json over built-in de.json
    EXPECT_EQ(Translator::tr(mailFailure), "Hauptpaket: Mail");
    // Without an edition de-colour.json is not read, so the built-in German wording shows.
    EXPECT_EQ(Translator::tr(couldNotRegister, "x"), "Der Server-Agent konnte nicht registriert werden: x");

    ASSERT_TRUE(Translator::configure(AppLanguage::german, "colour"));
    // The base table of the added source still counts with an edition set: overlays replace single
    // entries, not the whole table.
    EXPECT_EQ(Translator::tr(agentEnabled), "Aus dem Hauptpaket.");
    EXPECT_EQ(Translator::tr(mailFailure), "Hauptpaket: Mail");  // no overlay rewords it
    EXPECT_EQ(Translator::tr(couldNotRegister, "x"), "Farbe: x");               // main de-colour.json
    EXPECT_EQ(Translator::tr(registered, 7), "Server-Agent registriert (Status 7).");  // built-in only
}

TEST_F(TranslatorTest, SourcesWithASubdirectoryAndAddingOneRebuildsAtOnce) {
    TestBundle extra;
    extra.write("Tables/de.json", R"({"strings": {"Server agent is enabled.": "Aus dem Unterordner."}})");
    // A decoy at the top of the bundle, which would show if the subdirectory were ignored.
    extra.write("de.json", R"({"strings": {"Server agent is enabled.": "Falscher Ordner."}})");
    ASSERT_TRUE(Translator::configure(AppLanguage::german, std::nullopt));
    EXPECT_EQ(Translator::tr(agentEnabled), "Der Server-Agent ist aktiviert.");
    // The language is already German, so the new text below can only come from the rebuild inside
    // addSource().
    Translator::addSource(extra.bundle(), "Tables");
    EXPECT_EQ(Translator::tr(agentEnabled), "Aus dem Unterordner.");
}

TEST_F(TranslatorTest, EnglishWithAnEditionReadsOnlyTheEnglishOverlays) {
    TestBundle main;
    // Must stay unread: English takes its base texts from the keys, and only the file with the
    // edition in its name is opened.
    main.write("en.json", R"({"strings": {"Server agent is enabled.": "from en.json"}})");
    main.write("en-colour.json", R"({"strings": {"Registered server agent (status %lld).": "Colour agent %lld."}})");
    Translator::addSource(main.bundle());
    ASSERT_TRUE(Translator::configure(AppLanguage::english, "colour"));
    EXPECT_EQ(Translator::tr(agentEnabled), agentEnabled);
    EXPECT_EQ(Translator::tr(mailFailure), mailFailure);
    // The overlay's wording replaces the key and is filled with the argument like any translation.
    EXPECT_EQ(Translator::tr(registered, 2), "Colour agent 2.");
    EXPECT_EQ(Translator::edition(), "colour");
}

TEST_F(TranslatorTest, AMalformedTableFileContributesNothing) {
    // In turn: a number among the strings, a null in a second section, a section that is plain
    // text, an array at the top, a truncated document and an empty file. Where "Only here" appears
    // it is well formed, so applying even a part of the file would show.
    const std::vector<std::string> broken = {
        R"({"strings": {"Only here": "Nur hier", "Server agent is enabled.": 5}})",
        R"({"strings": {"Only here": "Nur hier"}, "other": {"k": null}})",
        R"({"strings": {"Only here": "Nur hier"}, "other": "flat"})",
        R"(["strings"])",
        R"({"strings": {"Only here": "Nur hier")",
        "",
    };
    for (const auto& content : broken) {
        // Without this the sources of earlier rounds would stay and the language would already be
        // German, so configure() would report no change.
        Translator::reset();
        TestBundle main;
        main.write("de.json", content);
        Translator::addSource(main.bundle());
        Translator::configure(AppLanguage::german, std::nullopt);
        EXPECT_FALSE(Translator::hasTranslation("Only here")) << content;
        // The built-in table still supplies the text, so a refused file does not spoil what the
        // other sources gave.
        EXPECT_EQ(Translator::tr(agentEnabled), "Der Server-Agent ist aktiviert.") << content;
    }
}

// Tables come from folders named for the program: a FIFO or a link to
// /dev/zero is no table at all, a table past the bound is not read (told
// once however often the table is built), and a table behind a link is read.
TEST_F(TranslatorTest, OnlyRegularTableFilesWithinTheBoundAreRead) {
    brevanto::test::LogCapture log;
    TestBundle main;
    for (const auto kind : brevanto::test::hostileFiles()) {
        SCOPED_TRACE(brevanto::test::hostileFileName(kind));
        Translator::reset();
        // The size passed is one byte past the bound: 16 << 20 is 16777216, so 16777217 bytes. It
        // matters for the kind that is merely too large.
        ASSERT_TRUE(brevanto::test::makeHostileFile(kind, main.path() / "de.json", Translator::maxTableFileBytes + 1));
        Translator::addSource(main.bundle());
        // Going to French and back builds the German table twice, so a refusal told on each
        // attempt would appear twice in the log.
        Translator::configure(AppLanguage::german, std::nullopt);
        Translator::configure(AppLanguage::french, std::nullopt);
        Translator::configure(AppLanguage::german, std::nullopt);
        EXPECT_FALSE(Translator::hasTranslation("Only here"));
        EXPECT_EQ(Translator::tr(agentEnabled), "Der Server-Agent ist aktiviert.");
    }
    TestBundle elsewhere;
    elsewhere.write("table.json", R"({"strings": {"Only here": "Nur hier"}})");
    // A symbolic link cannot be created over an existing name, so the last hostile file has to go
    // first.
    fs::remove(main.path() / "de.json");
    fs::create_symlink(elsewhere.path() / "table.json", main.path() / "de.json");
    Translator::reset();
    Translator::addSource(main.bundle());
    Translator::configure(AppLanguage::german, std::nullopt);
    // The text proves that the link was followed to the regular file in the other folder.
    EXPECT_EQ(Translator::tr("Only here"), "Nur hier");
    const std::vector<std::string> logged = log.lines();

    // Only the oversized file is one the folder lists.
    ASSERT_EQ(logged.size(), 1u) << ::testing::PrintToString(logged);
    EXPECT_EQ(logged[0], "Couldn't read " + (main.path() / "de.json").string() + ": it is larger than 16 MiB");
}

TEST_F(TranslatorTest, OtherSectionsAreReachableByLookup) {
    TestBundle main;
    // The empty "strings" section removes nothing: the built-in German strings are still found
    // below.
    main.write("de.json", R"({"strings": {}, "menus": {"File": "Ablage"}})");
    Translator::addSource(main.bundle());
    Translator::configure(AppLanguage::german, std::nullopt);
    EXPECT_EQ(Translator::lookup("menus", "File"), "Ablage");
    EXPECT_EQ(Translator::lookup("menus", "Edit"), std::nullopt);
    EXPECT_EQ(Translator::lookup("strings", agentEnabled), "Der Server-Agent ist aktiviert.");
    EXPECT_EQ(Translator::lookup("nothing", "File"), std::nullopt);
    // tr() looks only in "strings", so an entry under "menus" does not count and the key comes
    // back.
    EXPECT_EQ(Translator::tr("File"), "File");
}

TEST_F(TranslatorTest, ATranslationThatDoesNotFitItsArgumentsFallsBackToEnglishAndIsLoggedOnce) {
    std::mutex mu;
    std::vector<std::string> logged;
    // The sink refers to the two locals above, so the previous one must be put back before they go
    // out of scope.
    auto previous = brevanto::log::setSystemLogSink([&](std::string_view, std::string_view, std::string_view m) {
        std::lock_guard g(mu);
        logged.emplace_back(m);
    });
    TestBundle main;
    // The first entry asks for a number where the caller gives text. The second swaps its
    // arguments by position, which fits. The third fits its key, but the caller passes one
    // argument too few.
    main.write("de.json", R"({"strings": {
        "Could not register the server agent: %@": "Registrierung fehlgeschlagen: %d",
        "Printed %@ → %@": "%2$@ ← %1$@ gedruckt",
        "Needs two %@ %@": "Braucht zwei %@ %@"}})");
    Translator::addSource(main.bundle());
    Translator::configure(AppLanguage::german, std::nullopt);

    // Three misfits of one key must leave a single log line.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Translator::tr(couldNotRegister, "timed out"), "Could not register the server agent: timed out");
    // "%2$@" takes the second argument, "Zebra", and "%1$@" the first, "Label", so a translation
    // may change the word order.
    EXPECT_EQ(Translator::tr("Printed %@ → %@", "Label", "Zebra"), "Zebra ← Label gedruckt");
    // The caller's own mistake: even the English text does not fit.
    EXPECT_EQ(Translator::tr("Needs two %@ %@", "one"), "Needs two %@ %@");
    brevanto::log::setSystemLogSink(previous);

    // One line for each key that did not fit. The record of what was reported lasts for the whole
    // process and reset() does not clear it, so another test provoking the same misfit earlier
    // would lower this count.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("Registrierung fehlgeschlagen: %d"), std::string::npos) << logged[0];
    // The report names the language whose table holds the misfit.
    EXPECT_NE(logged[0].find("(de)"), std::string::npos) << logged[0];
}

// The tables say the base name; a process with an edition shows the
// edition's in every text it gets, translated or not, whichever call gives
// it, while an argument (a printer someone named "Brevanto Print") keeps its
// own words, as does a name that only begins like the product's.
TEST_F(TranslatorTest, WithAnEditionEveryTextSaysTheEditionsNameButArgumentsStayAsGiven) {
    TestBundle main;
    // The "%d" in the second entry does not fit a text argument on purpose, to force the fall back
    // to English. The "menus" section shows that lookup() brands as well.
    main.write("de.json", R"({"strings": {
        "Brevanto Print keeps %@.": "Brevanto Print behält %@.",
        "Brevanto Print saw %@ twice.": "Brevanto Print sah %d zweimal.",
        "About Brevanto Print": "Über Brevanto Print"},
        "menus": {"Quit Brevanto Print": "Brevanto Print beenden"}})");
    Translator::addSource(main.bundle());
    struct Case {
        AppLanguage language;
        std::string key;
        std::vector<std::string> arguments;
        std::string withoutEdition, withEdition;
    };
    // The last key has no German entry, so the key itself is branded. Only its third name changes:
    // the first already carries the edition and "Brevanto Printer" is a longer word.
    const std::vector<Case> cases = {
        {AppLanguage::english, "About Brevanto Print", {}, "About Brevanto Print", "About Brevanto Print Colour"},
        {AppLanguage::german, "About Brevanto Print", {}, "Über Brevanto Print", "Über Brevanto Print Colour"},
        {AppLanguage::german, "Brevanto Print keeps %@.", {"Brevanto Print"}, "Brevanto Print behält Brevanto Print.",
         "Brevanto Print Colour behält Brevanto Print."},
        {AppLanguage::english, "Brevanto Print keeps %@.", {"Brevanto Print"}, "Brevanto Print keeps Brevanto Print.",
         "Brevanto Print Colour keeps Brevanto Print."},
        // A German text that does not fit: the English one, branded alike.
        {AppLanguage::german, "Brevanto Print saw %@ twice.", {"Brevanto Print"}, "Brevanto Print saw Brevanto Print twice.",
         "Brevanto Print Colour saw Brevanto Print twice."},
        {AppLanguage::german, "Brevanto Print Colour, Brevanto Printer and Brevanto Print.", {},
         "Brevanto Print Colour, Brevanto Printer and Brevanto Print.",
         "Brevanto Print Colour, Brevanto Printer and Brevanto Print Colour."},
    };
    for (const std::optional<std::string>& edition : {std::optional<std::string>(), std::optional<std::string>("colour")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key + " in " + std::string(c.language.rawValue()) + (edition ? " with an edition" : ""));
            // The result is not checked, since neighbouring cases often share a language and then
            // nothing changes.
            Translator::configure(c.language, edition);
            const std::string& expected = edition ? c.withEdition : c.withoutEdition;
            std::vector<brevanto::text::FormatArgument> arguments(c.arguments.begin(), c.arguments.end());
            EXPECT_EQ(arguments.empty() ? Translator::tr(c.key) : Translator::tr(c.key, arguments), expected);
        }
        // A text in a language other than the process's, as a reply to a
        // client is given, and a text of another section.
        Translator::configure(AppLanguage::french, edition);
        const std::vector<brevanto::text::FormatArgument> name{std::string("Brevanto Print")};
        // French is current here, so the German table is built on the side, with the same edition
        // and sources.
        EXPECT_EQ(Translator::translation(AppLanguage::german, "Brevanto Print keeps %@.", name),
                  edition ? "Brevanto Print Colour behält Brevanto Print." : "Brevanto Print behält Brevanto Print.");
        EXPECT_EQ(Translator::translation(AppLanguage::german, "About Brevanto Print"),
                  edition ? "Über Brevanto Print Colour" : "Über Brevanto Print");
        // lookup() reads only the current table, so the process has to be German again for this
        // check.
        Translator::configure(AppLanguage::german, edition);
        EXPECT_EQ(Translator::lookup("menus", "Quit Brevanto Print"),
                  edition ? "Brevanto Print Colour beenden" : "Brevanto Print beenden");
    }
}

TEST_F(TranslatorTest, ConfigureReportsChangesAndCallsHandlersOnce) {
    // Shared with the handler, which stays registered after this test and would otherwise count
    // into a dead local.
    auto calls = std::make_shared<std::atomic<int>>(0);
    Translator::onChange([calls] { ++*calls; });

    // The fixture's reset already left this very state, so nothing changes and no handler runs.
    EXPECT_FALSE(Translator::configure(AppLanguage::english, std::nullopt));
    EXPECT_EQ(*calls, 0);
    EXPECT_TRUE(Translator::configure(AppLanguage::german, std::nullopt));
    EXPECT_EQ(*calls, 1);
    EXPECT_FALSE(Translator::configure(AppLanguage::german, std::nullopt));
    EXPECT_EQ(*calls, 1);
    EXPECT_TRUE(Translator::configure(AppLanguage::german, "colour"));  // the edition alone
    EXPECT_EQ(*calls, 2);
    // The built-in German text still shows with the edition set, since no added source or overlay
    // rewords it.
    EXPECT_EQ(Translator::tr(mailFailure), "Das Programm sendmail konnte die Nachricht nicht senden.");
    // setLanguage() passes the current edition on, so only the language can make a difference. The
    // edition survives the switch to French below.
    EXPECT_FALSE(Translator::setLanguage(AppLanguage::german));
    EXPECT_TRUE(Translator::setLanguage(AppLanguage::french));
    EXPECT_EQ(Translator::edition(), "colour");
    EXPECT_EQ(*calls, 3);

    Translator::reset();  // keeps the handler, calls none
    EXPECT_EQ(*calls, 3);
    EXPECT_EQ(Translator::language(), AppLanguage::english);
    EXPECT_EQ(Translator::tr(agentEnabled), agentEnabled);
    // A change because reset() went back to English, and proof that the handler is still
    // registered.
    EXPECT_TRUE(Translator::configure(AppLanguage::korean, std::nullopt));
    EXPECT_EQ(*calls, 4);
}

TEST_F(TranslatorTest, SystemIsStoredAsTheLanguageItResolvesTo) {
    // Traditional Chinese is not offered, so the second entry decides. fromLanguageCode() splits
    // only at "-", so the expected Japanese relies on the preference list delivering these codes
    // with dashes.
    ScopedEnv language("LANGUAGE", "zh_TW:ja_JP");
    ScopedEnv all("LC_ALL", std::nullopt);
    ASSERT_TRUE(Translator::configure(AppLanguage::system, std::nullopt));
    EXPECT_EQ(Translator::language(), AppLanguage::japanese);
    EXPECT_EQ(Translator::tr(agentEnabled), "サーバーエージェントは有効です。");
    // Same system, same result: nothing changes.
    EXPECT_FALSE(Translator::configure(AppLanguage::system, std::nullopt));
    // The stored value is the resolved language, so naming it outright is no change either.
    EXPECT_FALSE(Translator::configure(AppLanguage::japanese, std::nullopt));

    // No entry maps to an offered language, so `system` ends at English.
    ScopedEnv swedish("LANGUAGE", "sv_SE");
    EXPECT_TRUE(Translator::configure(AppLanguage::system, std::nullopt));
    EXPECT_EQ(Translator::language(), AppLanguage::english);
}

TEST_F(TranslatorTest, HandlersRunOnTheChangingThreadAndMayUseTheTranslator) {
    // Filled by handlers on several threads at once, hence its own mutex; it is read after the
    // workers have joined.
    struct Seen {
        std::mutex mu;
        std::vector<std::thread::id> threads;
        std::vector<std::string> texts;
    };
    auto seen = std::make_shared<Seen>();
    // The handler outlives this test, so clearing this flag at the end turns it into a no-op for
    // later changes.
    auto active = std::make_shared<std::atomic<bool>>(true);
    Translator::onChange([seen, active] {
        if (!*active) return;
        std::string text = Translator::tr(agentEnabled);  // the lock is not held here
        Translator::language();
        std::lock_guard g(seen->mu);
        seen->threads.push_back(std::this_thread::get_id());
        seen->texts.push_back(std::move(text));
    });

    constexpr int threads = 4, rounds = 50;
    std::atomic<int> changes{0};
    std::vector<std::thread> workers;
    // Sized before the threads start, and each thread writes only its own element, so neither
    // vector needs a lock.
    std::vector<std::thread::id> ids(threads);
    std::vector<int> changesPerThread(threads, 0);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            ids[t] = std::this_thread::get_id();
            for (int r = 0; r < rounds; ++r) {
                // Neighbouring threads ask for opposite languages: in round 0, threads 0 and 2
                // want French while 1 and 3 want German. This keeps the language switching.
                const AppLanguage l = (r + t) % 2 ? AppLanguage::german : AppLanguage::french;
                // False when another thread has just set the same language, so the number of
                // changes varies between runs and has to be counted.
                if (Translator::configure(l, std::nullopt)) {
                    ++changes;
                    ++changesPerThread[t];
                }
                // Another thread may have switched in between, so either text is right. The
                // English key is not, since each thread has configured a language before it reads.
                const std::string text = Translator::tr(agentEnabled);
                EXPECT_TRUE(text == "Der Server-Agent ist aktiviert." || text == "L’agent du serveur est activé.")
                    << text;
            }
        });
    }
    // Handlers run inside configure(), so after the join no handler call is still under way and
    // the counts are final.
    for (auto& w : workers) w.join();
    *active = false;

    std::lock_guard g(seen->mu);
    // One handler call for each configure() that returned true, however the threads interleaved.
    EXPECT_EQ(static_cast<int>(seen->threads.size()), changes.load());
    // The thread ids recorded by the handler must match the changes made by each thread, which
    // shows that a handler runs on the thread that made the change.
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(std::count(seen->threads.begin(), seen->threads.end(), ids[t]), changesPerThread[t]) << t;
    for (const auto& text : seen->texts)
        EXPECT_TRUE(text == "Der Server-Agent ist aktiviert." || text == "L’agent du serveur est activé.") << text;
}

TEST_F(TranslatorTest, AvailableLanguagesComeFromTheAddedSourcesOnly) {
    using V = std::vector<AppLanguage>;
    // The library has its own German and Japanese tables, yet neither language is listed before a
    // source is added.
    EXPECT_EQ(Translator::availableLanguages(), (V{AppLanguage::system, AppLanguage::english}));
    TestBundle main;
    // An empty section is enough, because only the presence of the file counts.
    main.write("ja.json", R"({"strings": {}})");
    main.write("de.json", R"({"strings": {}})");
    // An overlay alone does not make French available: the name looked up is "fr", without an
    // edition.
    main.write("fr-colour.json", R"({"strings": {}})");
    // Found only once the same bundle is added again with this subdirectory.
    main.write("Tables/ko.json", R"({"strings": {}})");
    Translator::addSource(main.bundle());
    // The order is that of the enum, not of the files: German stands before English although
    // ja.json was written first.
    EXPECT_EQ(Translator::availableLanguages(),
              (V{AppLanguage::system, AppLanguage::german, AppLanguage::english, AppLanguage::japanese}));
    Translator::addSource(main.bundle(), "Tables");
    EXPECT_EQ(Translator::availableLanguages(), (V{AppLanguage::system, AppLanguage::german, AppLanguage::english,
                                                   AppLanguage::japanese, AppLanguage::korean}));
}

TEST(TranslatorDeathTest, AMissingLibraryBundleEndsTheProcess) {
    // The bundle is searched for once per process and earlier tests may have found it. This style
    // runs the test program anew for the child, so the search happens there afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    brevanto::test::TempDir empty;
    // An override confines the search to this empty folder, so the bundles of the build tree and
    // beside the executable are not tried.
    ScopedEnv resources("BREVANTO_RESOURCES", empty.path().c_str());
    // German is needed to reach the search: it loads the built-in tables, while English without an
    // edition would be no change and open no bundle.
    EXPECT_DEATH(
        {
            Translator::reset();
            Translator::configure(AppLanguage::german, std::nullopt);
        },
        "unable to find bundle named BrevantoLocalisation_BrevantoLocalisation");
}

} // namespace
