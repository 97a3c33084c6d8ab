/*
 * Builds the ordered list of language codes from environment variables. Entries of LANGUAGE come
 * first, then the one locale that governs messages, and all pass through the same conversion,
 * which drops names without a language. The lookup is a parameter, and the overload without one
 * supplies the process environment.
 */
#include "platform/text/PreferredLanguages.h"

#include <algorithm>
#include <cstdlib>

namespace brevanto::text {

std::optional<std::string> languageCodeFromLocaleName(std::string_view name) {
    // language[_territory][.codeset][@modifier]
    name = name.substr(0, name.find_first_of(".@"));
    // Tested after the codeset is cut off, so "C.UTF-8" is caught as "C".
    if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
    std::string code(name);
    std::replace(code.begin(), code.end(), '_', '-');
    return code;
}

std::vector<std::string> preferredLanguages(const EnvironmentLookup& getenv) {
    std::vector<std::string> out;
    auto add = [&](std::string_view localeName) {
        auto code = languageCodeFromLocaleName(localeName);
        // Compared after conversion, so "de_DE" and "de_DE.UTF-8" count as one and the earlier
        // place wins.
        if (code && std::find(out.begin(), out.end(), *code) == out.end()) out.push_back(std::move(*code));
    };
    if (auto list = getenv("LANGUAGE")) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            add(rest.substr(0, colon));
            // Needed to end the loop: npos + 1 is 0, which would remove nothing and read the last
            // entry forever.
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto v = getenv(var); v && !v->empty()) {
            add(*v);
            // The first variable that is not empty settles it even if it adds nothing: LC_ALL=C
            // keeps LANG from being read.
            break;
        }
    }
    return out;
}

std::vector<std::string> preferredLanguages() {
    return preferredLanguages([](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        return std::string(v);
    });
}

} // namespace brevanto::text
