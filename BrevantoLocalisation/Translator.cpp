/*
 * Keeps one process-wide state behind a mutex and answers text lookups from a table merged out of
 * JSON files. A change of language, edition or sources merges the built-in files and those of the
 * added sources afresh, and later entries replace earlier ones. A lookup copies the branded text
 * under the lock and fills in arguments after releasing it. Tables of other languages are built on
 * demand and kept until the next rebuild. Change handlers are copied under the lock and run
 * outside it, so they may call back into the translator.
 */
#include "BrevantoLocalisation/Translator.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "platform/files/Files.h"
#include "platform/files/GuardedFileReader.h"
#include "platform/json/Json.h"
#include "platform/log/SystemLog.h"
#include "shared-model/Edition.h"

namespace brevanto::localisation {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view bundleName = "BrevantoLocalisation_BrevantoLocalisation";
constexpr std::string_view tableSubdirectory = "Resources/Localization";

using Section = std::map<std::string, std::string, std::less<>>;
using Table = std::map<std::string, Section, std::less<>>;

// `lock` guards all the other fields. `language` is never `system`, because configure() resolves
// it before storing and reset() stores English.
struct State {
    std::mutex lock;
    AppLanguage language = AppLanguage::english;
    std::optional<std::string> edition;
    std::vector<Translator::Source> sources;
    Table table;
    // Other languages' tables, made when first asked for, dropped with every
    // rebuild of the table.
    std::map<AppLanguage::Case, Table> others;
    // Keeps growing across reset(), so a text cached under an older number is not mistaken for a
    // current one.
    std::uint64_t generation = 0;
    std::vector<Translator::ChangeHandler> handlers;
};

State& state() {
    static State* s = new State; // never destroyed: handlers may run during exit
    return *s;
}

const log::SystemLog& translatorLog() {
    static const log::SystemLog l("com.brevanto.print.localisation", "Translator");
    return l;
}

// A whole table file, or none when it cannot be read or any section is not
// an object of strings: one bad entry voids the file, it never half-applies.
// Only a regular file (a link is followed to one) of at most
// maxTableFileBytes is read, never waited on: a refusal is told once.
std::optional<Table> readTableFile(const fs::path& path) {
    // Made once and never deleted, so it can still be used by handlers that run during exit.
    static files::GuardedFileReader* reader =
        new files::GuardedFileReader([](const std::string& line) { translatorLog().write(line); });
    auto bytes = reader->read(path, Translator::maxTableFileBytes, files::GuardedFileReader::Links::follow);
    if (!bytes) return std::nullopt;
    auto doc = json::parse(*bytes);
    if (!doc || !doc->is_object()) return std::nullopt;
    Table out;
    for (auto section = doc->begin(); section != doc->end(); ++section) {
        if (!section.value().is_object()) return std::nullopt;
        Section& target = out[section.key()];
        for (auto entry = section.value().begin(); entry != section.value().end(); ++entry) {
            if (!entry.value().is_string()) return std::nullopt;
            target[entry.key()] = entry.value().get<std::string>();
        }
    }
    return out;
}

// A file that is absent or refused leaves `table` as it was. Merging goes entry by entry, so a
// source that rewords one key keeps the other texts of the sources before it.
void mergeTableFile(Table& table, const Translator::Source& source, const std::string& name) {
    auto path = source.bundle.pathForResource(name, "json", source.subdirectory);
    if (!path) return;
    auto file = readTableFile(*path);
    if (!file) return;
    for (auto& [sectionName, entries] : *file) {
        Section& target = table[sectionName];
        for (auto& [key, text] : entries) target.insert_or_assign(key, std::move(text));
    }
}

// With the lock held.
Table tableOf(const State& s, AppLanguage language) {
    Table table;
    const std::string code(language.rawValue());
    // One call runs a single file name through all sources, the built-in one first. For German
    // with the edition "colour" the order is de.json from each source, then de-colour.json from
    // each source, so even a built-in overlay beats the base table of an added source.
    auto eachSource = [&](const std::string& name) {
        mergeTableFile(table, Translator::Source::builtIn(), name);
        for (const auto& source : s.sources) mergeTableFile(table, source, name);
    };
    // The keys are the English texts, so an en.json is not read, and English without an edition
    // has an empty table.
    if (language != AppLanguage::english) eachSource(code);
    if (s.edition) eachSource(code + "-" + *s.edition);
    return table;
}

// With the lock held.
void loadTable(State& s) {
    s.table = tableOf(s, s.language);
    // These tables were merged from the same sources and edition, so they go stale together with
    // the current one.
    s.others.clear();
    ++s.generation;
}

// With the lock held: the table of `language`, the current one when it is
// the process's language.
const Table& tableFor(State& s, AppLanguage language) {
    if (language == s.language) return s.table;
    // The first request for a language reads its files while the lock is held. The returned
    // reference is good only under that lock, since a rebuild clears the map.
    auto it = s.others.find(language.value());
    if (it == s.others.end()) it = s.others.emplace(language.value(), tableOf(s, language)).first;
    return it->second;
}

// The text of `key` in a table's strings, if it has one.
const std::string* stringIn(const Table& table, std::string_view key) {
    const auto section = table.find("strings");
    if (section == table.end()) return nullptr;
    const auto it = section->second.find(key);
    return it == section->second.end() ? nullptr : &it->second;
}

// A text as the process shows it: with an edition set, the edition's name
// where the tables (which serve every edition) say the base name. Applied to
// the translation or the key chosen, before any argument is filled in, so a
// printer or job named "Brevanto Print" keeps its name.
std::string branded(const State& s, std::string text) {
    return s.edition ? model::Edition::brand(text) : text;
}

// Once per language and key, so a broken translation shown every second does
// not flood the log.
void reportOnce(AppLanguage language, std::string_view key, const std::string& what) {
    static std::mutex mu;
    static std::set<std::string, std::less<>> reported;
    // No raw value contains a newline, so the first one marks where the key begins and two
    // different pairs cannot share an id.
    std::string id = std::string(language.rawValue()) + '\n' + std::string(key);
    {
        std::lock_guard g(mu);
        // insert() reports false for an id already present, which makes the check and the
        // recording one step under the mutex; the log is written after it is released.
        if (!reported.insert(std::move(id)).second) return;
    }
    translatorLog().write(what);
}

} // namespace

const files::Bundle& localisationBundle() {
    static const files::Bundle bundle = [] {
        const std::string folder = std::string(bundleName) + ".bundle";
        const files::Bundle main = files::Bundle::main();
        std::vector<fs::path> candidates{main.resourcePath()};
        // An override leaves only the first candidate, so an override folder without the bundle
        // ends the process even if one lies beside the executable.
        if (!files::resourceOverride()) {
#ifdef BREVANTO_LOCALISATION_BUILD_RESOURCES
            candidates.emplace_back(BREVANTO_LOCALISATION_BUILD_RESOURCES);
#endif
            candidates.push_back(main.bundlePath());
        }
        for (const auto& candidate : candidates)
            if (auto b = files::Bundle::open(candidate / folder)) return *b;
        const std::string message = "unable to find bundle named " + std::string(bundleName);
        std::fprintf(stderr, "%s\n", message.c_str());
        translatorLog().write(message);
        std::abort();
    }();
    return bundle;
}

const Translator::Source& Translator::Source::builtIn() {
    static const Source source{localisationBundle(), std::string(tableSubdirectory)};
    return source;
}

std::string Translator::tr(std::string_view key) {
    State& s = state();
    std::lock_guard g(s.lock);
    // The pointer refers into the shared table, which another thread may rebuild once the lock is
    // gone, so the text is copied before the guard ends.
    const std::string* text = stringIn(s.table, key);
    return branded(s, text ? *text : std::string(key));
}

// Tries the translation, then the English key, then gives up and shows the text unfilled. A German
// "%d" for an argument that is text fails the first step, so the English "%@" text is filled and
// returned instead.
std::string Translator::tr(std::string_view key, std::span<const text::FormatArgument> arguments) {
    State& s = state();
    std::string text, englishText;
    bool translated = false;
    AppLanguage language = AppLanguage::english;
    {
        std::lock_guard g(s.lock);
        // Copied together with the text, so a later report names the language the translation came
        // from even if another thread has switched since.
        language = s.language;
        const std::string* translation = stringIn(s.table, key);
        translated = translation != nullptr;
        englishText = branded(s, std::string(key));
        text = translated ? branded(s, *translation) : englishText;
    }
    if (arguments.empty()) return text;
    auto filled = text::format(text, arguments);
    if (filled) return std::move(*filled);
    // `text` is already the English text here, so a second attempt would fail in the same way. It
    // is reported under English because the misfit lies between key and arguments, whatever the
    // current language.
    if (!translated) {
        reportOnce(AppLanguage::english, key, "text does not fit its arguments, shown unfilled: " + filled.error().message);
        return text;
    }
    auto english = text::format(englishText, arguments);
    if (!english) {
        reportOnce(AppLanguage::english, key, "text does not fit its arguments, shown unfilled: " + english.error().message);
        return englishText;
    }
    reportOnce(language, key,
               "translation (" + std::string(language.rawValue()) + ") does not fit its arguments, English shown: " +
                   filled.error().message);
    return std::move(*english);
}

std::optional<std::string> Translator::translation(AppLanguage language, std::string_view key,
                                                   std::span<const text::FormatArgument> arguments) {
    // `system` has no table of its own. Once resolved, the language can also match the process's
    // in tableFor() and reuse the current table.
    language = language.resolved();
    State& s = state();
    std::string text;
    {
        std::lock_guard g(s.lock);
        const std::string* translated = stringIn(tableFor(s, language), key);
        if (!translated) return std::nullopt;
        text = branded(s, *translated);
    }
    if (arguments.empty()) return text;
    auto filled = text::format(text, arguments);
    if (filled) return std::move(*filled);
    // Unlike tr(), a misfit is not replaced by English: the empty result leaves that choice to the
    // caller.
    reportOnce(language, key,
               "translation (" + std::string(language.rawValue()) + ") does not fit its arguments, not used: " +
                   filled.error().message);
    return std::nullopt;
}

void Translator::addSource(files::Bundle bundle, std::optional<std::string> subdirectory) {
    State& s = state();
    std::lock_guard g(s.lock);
    s.sources.push_back(Source{std::move(bundle), std::move(subdirectory)});
    // Raises the generation too, so texts cached by that number are refreshed although no handler
    // is told.
    loadTable(s);
}

bool Translator::configure(AppLanguage language, std::optional<std::string> edition) {
    // Resolving before the comparison means that choosing `system` counts as a change only when it
    // leads to another language than the stored one.
    const AppLanguage resolved = language.resolved();
    State& s = state();
    std::vector<ChangeHandler> handlers;
    {
        std::lock_guard g(s.lock);
        if (resolved == s.language && edition == s.edition) return false;
        s.language = resolved;
        s.edition = std::move(edition);
        loadTable(s);
        // A copy, so a handler registered while the loop below runs is first called at the next
        // change.
        handlers = s.handlers;
    }
    // std::mutex is not recursive, so a handler calling tr() would lock it twice if this ran under
    // the guard. Another thread may have changed the language again before a handler gets its
    // turn.
    for (const auto& h : handlers) h();
    return true;
}

bool Translator::setLanguage(AppLanguage language) { return configure(language, edition()); }

void Translator::onChange(ChangeHandler handler) {
    State& s = state();
    std::lock_guard g(s.lock);
    s.handlers.push_back(std::move(handler));
}

std::optional<std::string> Translator::lookup(std::string_view section, std::string_view key) {
    State& s = state();
    std::lock_guard g(s.lock);
    auto sec = s.table.find(section);
    if (sec == s.table.end()) return std::nullopt;
    auto it = sec->second.find(key);
    if (it == sec->second.end()) return std::nullopt;
    return branded(s, it->second);
}

// False for every key while the table is empty, as with English and no edition, even though tr()
// still returns a text.
bool Translator::hasTranslation(std::string_view key) { return lookup("strings", key).has_value(); }

std::vector<AppLanguage> Translator::availableLanguages() {
    State& s = state();
    std::lock_guard g(s.lock);
    std::vector<AppLanguage> out;
    for (AppLanguage l : AppLanguage::allCases()) {
        bool keep = l == AppLanguage::system || l == AppLanguage::english;
        // Added sources alone are asked, so a language with only a built-in table is not listed.
        // The file is looked up but not read, so its content plays no part.
        for (const auto& source : s.sources) {
            if (keep) break;
            keep = source.bundle.pathForResource(l.rawValue(), "json", source.subdirectory).has_value();
        }
        if (keep) out.push_back(l);
    }
    return out;
}

void Translator::reset() {
    State& s = state();
    std::lock_guard g(s.lock);
    s.sources.clear();
    // English without an edition has an empty table anyway, so clearing gives what a rebuild
    // would, without touching a file.
    s.table.clear();
    s.others.clear();
    s.language = AppLanguage::english;
    s.edition.reset();
    ++s.generation;
}

AppLanguage Translator::language() {
    State& s = state();
    std::lock_guard g(s.lock);
    return s.language;
}

std::uint64_t Translator::generation() {
    State& s = state();
    std::lock_guard g(s.lock);
    return s.generation;
}

std::optional<std::string> Translator::edition() {
    State& s = state();
    std::lock_guard g(s.lock);
    return s.edition;
}

} // namespace brevanto::localisation
