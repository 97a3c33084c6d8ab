#pragma once
// The process-wide translation of interface texts. The English text is the
// key; tables of the chosen language (and the edition's overlays) give the
// translation, and a text without one shows in English. With an edition set,
// every text given out says the edition's name where the tables, which serve
// every edition, say "Brevanto Print" (model::Edition::brand), before any
// argument is filled in. Every function may be called from any thread.
#include <concepts>
#include <functional>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BrevantoLocalisation/AppLanguage.h"
#include "platform/files/Bundle.h"
#include "platform/text/Format.h"

namespace brevanto::localisation {

// The library's own resource bundle "BrevantoLocalisation_BrevantoLocalisation.bundle",
// looked for once: in the program's resources folder, in the build tree that
// made this library, then beside the executable; only in $BREVANTO_RESOURCES
// when that is set. Without it the installation is broken and the process
// ends with "unable to find bundle named BrevantoLocalisation_BrevantoLocalisation".
const files::Bundle& localisationBundle();

class Translator {
public:
    // Where tables are looked up: a bundle and a folder inside its resources
    // (none: the resources folder itself).
    struct Source {
        files::Bundle bundle;
        std::optional<std::string> subdirectory;

        // The library's own tables, consulted before every added source.
        static const Source& builtIn();
    };
    using ChangeHandler = std::function<void()>;

    Translator() = delete;

    // The translation of `key`, or `key` itself. Without arguments the text is
    // returned as it is ("%" is no placeholder then).
    static std::string tr(std::string_view key);
    // The translation filled with the arguments. A translation whose
    // placeholders do not fit the arguments is replaced by the English key,
    // filled the same way, and reported to the system log once.
    static std::string tr(std::string_view key, std::span<const text::FormatArgument> arguments);
    template <class... Args>
        requires(sizeof...(Args) > 0 && (std::constructible_from<text::FormatArgument, Args> && ...))
    static std::string tr(std::string_view key, Args&&... args) {
        const text::FormatArgument list[] = {text::FormatArgument(std::forward<Args>(args))...};
        return tr(key, std::span<const text::FormatArgument>(list));
    }

    // The largest table file read (only a regular file, a link followed to
    // one, never waited on; a file refused is told once in the log): the
    // shipped tables are tens of kilobytes.
    static constexpr std::uintmax_t maxTableFileBytes = std::uintmax_t(16) << 20;

    // Appends a source and rebuilds the table; no change handler is called.
    static void addSource(files::Bundle bundle, std::optional<std::string> subdirectory = std::nullopt);
    // Sets the language (`system` is resolved against the system's preferred
    // languages first) and the edition; true when either changed, and then
    // the table is rebuilt and every handler called, on this thread.
    static bool configure(AppLanguage language, std::optional<std::string> edition);
    static bool setLanguage(AppLanguage language);
    static void onChange(ChangeHandler handler);

    // The translation of `key` in `language`, which need not be the
    // process's: the same sources and edition overlays, that language's
    // tables. None when they lack the key (English has only an edition's
    // own wordings) or when the translation does not fit the arguments
    // (reported once).
    static std::optional<std::string> translation(AppLanguage language, std::string_view key,
                                                  std::span<const text::FormatArgument> arguments = {});

    // A text of any section of the current table.
    static std::optional<std::string> lookup(std::string_view section, std::string_view key);
    static bool hasTranslation(std::string_view key);
    // `system`, `english`, and each language with a base table in an added source.
    static std::vector<AppLanguage> availableLanguages();
    // Back to the start: no sources, empty table, English, no edition. The
    // handlers stay registered and none is called.
    static void reset();

    static AppLanguage language();
    static std::optional<std::string> edition();
    // Counts the rebuilds of the table (a source added, a language or
    // edition set, a reset): a text kept from a translation is good while
    // this stays the same.
    static std::uint64_t generation();
};

} // namespace brevanto::localisation
