/*
 * Picks a display name from the first source that gives a non-empty one: the pretty name parsed
 * out of machine-info, then gethostname, then a fixed word.
 */
#include "platform/net/HostName.h"

#include "platform/files/Files.h"

#include <climits>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace brevanto::net {
namespace {

// PRETTY_HOSTNAME=... in the shell-like syntax of machine-info(5): optional
// double or single quotes, backslash escapes inside double quotes.
std::string prettyHostName(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        constexpr std::string_view key = "PRETTY_HOSTNAME=";
        // substr clamps to the line's length, so a line shorter than the key simply compares
        // unequal.
        if (line.substr(0, key.size()) != key) continue;
        std::string_view v = line.substr(key.size());
        std::string out;
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            const char q = v.front();
            v = v.substr(1, v.size() - 2);
            for (std::size_t i = 0; i < v.size(); ++i) {
                // Inside double quotes the character after a backslash is taken literally; a
                // backslash at the very end has nothing to escape and stays.
                if (q == '"' && v[i] == '\\' && i + 1 < v.size()) ++i;
                out += v[i];
            }
        } else {
            out = std::string(v);
        }
        return out;
    }
    return {};
}

} // namespace

std::string localisedHostName() {
    if (auto info = files::readFile("/etc/machine-info")) {
        std::string pretty = prettyHostName(*info);
        if (!pretty.empty()) return pretty;
    }
    // Zero-filled, with the last byte withheld from gethostname, so even a truncated name is
    // terminated.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') return name;
    return "localhost";
}

} // namespace brevanto::net
