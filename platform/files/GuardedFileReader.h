#pragma once
// Reads the files that other programs and people may put where a program of
// the system looks (the configuration folder, watched folders): only regular
// files, never through a symbolic link at the last component, never blocking
// on a FIFO or device, never more than a limit (files::readRegularFile). Why a
// file was refused is told once while it stays refused the same way, not at
// every reading of a file that is read every second.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/files/Files.h"

namespace brevanto::files {

// Why readRegularFile refused a file, as the end of a log line: "it is a
// symbolic link", "it is not a regular file", "it is larger than 16 MiB", or
// the system's own words.
std::string describeReadFault(const FileError& error, std::uintmax_t maxBytes);

class GuardedFileReader {
public:
    // Gets one line, "Couldn't read <path>: <why>", for each fault told.
    using Report = std::function<void(const std::string& line)>;

    explicit GuardedFileReader(Report report);

    // readRegularFile(path, maxBytes). A refusal (a symbolic link, not a
    // regular file, too large) is told the first time it happens to `path`,
    // and again when the file was refused another way or was not refused in
    // between. What the system could not do (a missing file, a denied
    // permission) is only returned, as readFile would. Safe to call from any
    // thread.
    std::expected<std::string, FileError> read(const std::filesystem::path& path, std::uintmax_t maxBytes);

    // Whether a symbolic link is read through. Files of a folder another
    // program serves or copies from refuse links; a library of the user's
    // own (colour profiles, images, fonts chosen or installed as links)
    // follows them to a regular file, never to a FIFO or device.
    enum class Links { refuse, follow };
    std::expected<std::string, FileError> read(const std::filesystem::path& path, std::uintmax_t maxBytes, Links links);

private:
    Report report_;
    std::mutex mutex_;
    std::map<std::filesystem::path, int> told_; // path → errno last told; guarded by mutex_
};

} // namespace brevanto::files
