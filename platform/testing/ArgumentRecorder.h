#pragma once
// A stand-in for a program that another program starts: a shell script that
// records the arguments it was given, so a test can see exactly what was
// passed (each argument whole, whatever bytes it holds).
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brevanto::test {

// Writes the script at `path` with `mode`. Each run replaces
// "<path>.args" with its arguments, NUL-separated, once it has them all.
void writeArgumentRecorder(const std::filesystem::path& path, std::filesystem::perms mode =
                                                                   std::filesystem::perms::owner_all |
                                                                   std::filesystem::perms::group_read |
                                                                   std::filesystem::perms::group_exec |
                                                                   std::filesystem::perms::others_read |
                                                                   std::filesystem::perms::others_exec);

// The arguments of the recorder's latest run, when it has run.
std::optional<std::vector<std::string>> recordedArguments(const std::filesystem::path& path);

// Waits up to `limit` for the recorder to have run; its arguments.
std::optional<std::vector<std::string>> waitForRecordedArguments(
    const std::filesystem::path& path, std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace brevanto::test
