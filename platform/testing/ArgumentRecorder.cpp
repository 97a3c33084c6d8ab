/*
 * Writes a shell script that saves its own arguments and reads the saved list back. Script and
 * reader share one agreement: a file named after the script plus ".args", in which a NUL ends each
 * argument. The script renames that file into place when complete, so a reader that can open it
 * has a whole list.
 */
#include "platform/testing/ArgumentRecorder.h"

#include <fstream>
#include <iterator>
#include <thread>

namespace brevanto::test {

void writeArgumentRecorder(const std::filesystem::path& path, std::filesystem::perms mode) {
    const auto temp = std::filesystem::path(path.string() + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << "#!/bin/sh\n"
               "out=\"$0.args\"\n"
               "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.tmp\"\n"
               "mv \"$out.tmp\" \"$out\"\n";
    }
    std::filesystem::permissions(temp, mode);
    // Renamed into place: a script still being written cannot be started.
    std::filesystem::rename(temp, path);
}

std::optional<std::vector<std::string>> recordedArguments(const std::filesystem::path& path) {
    std::ifstream in(path.string() + ".args", std::ios::binary);
    if (!in) return std::nullopt;
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string current;
    for (char c : content) {
        // NUL ends an argument, so empty ones survive: "a" and "" are stored as a, NUL, NUL and
        // give two entries. A run without arguments gives an empty list, not nullopt.
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    return args;
}

std::optional<std::vector<std::string>> waitForRecordedArguments(const std::filesystem::path& path,
                                                                 std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tried before the clock is read, so a limit of zero still makes one attempt.
        if (auto args = recordedArguments(path)) return args;
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace brevanto::test
