/*
 * Wraps the two size-limited readers of Files.h with a memory of refusals, so that a caller
 * polling a file gets a log line when the fault changes and not at each reading. Both read
 * overloads end in the three-argument one, which reads, then updates the map under the mutex, then
 * reports. The result is returned unchanged whatever was told.
 */
#include "platform/files/GuardedFileReader.h"

#include <cerrno>
#include <cstring>

namespace brevanto::files {

namespace {

// Uses the largest unit that divides exactly, so a limit is never rounded: 2097152 gives "2 MiB",
// 1536 gives "1536 bytes".
std::string sizeText(std::uintmax_t bytes) {
    constexpr std::uintmax_t MiB = std::uintmax_t(1) << 20;
    if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// Names and paths come from other programs: control characters would break
// or forge log lines.
std::string shownPath(const std::filesystem::path& path) {
    std::string out;
    // Unsigned, because a signed char would make UTF-8 bytes from 0x80 up negative and so escape
    // them as control characters.
    for (const unsigned char c : path.string()) {
        if (c < 0x20 || c == 0x7F) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// What this reader refuses, as against what the system could not do (a
// missing file, a denied permission), which callers see and handle as before.
bool isRefusal(int code) { return code == ELOOP || code == EINVAL || code == EFBIG; }

} // namespace

std::string describeReadFault(const FileError& error, std::uintmax_t maxBytes) {
    switch (error.code) {
    case EFBIG: return "it is larger than " + sizeText(maxBytes);
    case ELOOP: return "it is a symbolic link";
    case EINVAL: return "it is not a regular file";
    default: return std::strerror(error.code);
    }
}

GuardedFileReader::GuardedFileReader(Report report) : report_(std::move(report)) {}

std::expected<std::string, FileError> GuardedFileReader::read(const std::filesystem::path& path,
                                                              std::uintmax_t maxBytes) {
    return read(path, maxBytes, Links::refuse);
}

std::expected<std::string, FileError> GuardedFileReader::read(const std::filesystem::path& path,
                                                              std::uintmax_t maxBytes, Links links) {
    auto bytes = links == Links::follow ? readRegularFileFollowingLinks(path, maxBytes) : readRegularFile(path, maxBytes);
    const int code = bytes ? 0 : bytes.error().code;
    bool tell = false;
    {
        // Taken after the read, so a slow disk doesn't hold up other threads.
        std::lock_guard lock(mutex_);
        if (!isRefusal(code)) {
            told_.erase(path);
        } else {
            auto [it, fresh] = told_.try_emplace(path, code);
            // try_emplace leaves an existing entry alone, so it->second is still the earlier code
            // here.
            tell = fresh || it->second != code;
            it->second = code;
        }
    }
    // Called without the lock, so a report may itself call read().
    if (tell && report_) report_("Couldn't read " + shownPath(path) + ": " + describeReadFault(bytes.error(), maxBytes));
    return bytes;
}

} // namespace brevanto::files
