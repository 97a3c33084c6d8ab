#pragma once
// The files other programs and people can leave where a program of the
// system reads: a FIFO (an open for reading that blocks), a link to
// /dev/zero (a read that never ends) and a file larger than the reader's
// bound (sparse: made at once, whatever its size). For tables of cases.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brevanto::test {

enum class HostileFile { fifo, linkToDevZero, oversized };

inline const std::vector<HostileFile>& hostileFiles() {
    static const std::vector<HostileFile> all{HostileFile::fifo, HostileFile::linkToDevZero, HostileFile::oversized};
    return all;
}

inline std::string hostileFileName(HostileFile kind) {
    switch (kind) {
    case HostileFile::fifo: return "a FIFO";
    case HostileFile::linkToDevZero: return "a link to /dev/zero";
    case HostileFile::oversized: return "an oversized file";
    }
    return "?";
}

// Replaces whatever is at `path` by the hostile file; `oversizedBytes` is
// the size of the oversized one. False when it could not be made.
inline bool makeHostileFile(HostileFile kind, const std::filesystem::path& path, std::uintmax_t oversizedBytes) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    switch (kind) {
    case HostileFile::fifo: return ::mkfifo(path.c_str(), 0600) == 0;
    case HostileFile::linkToDevZero:
        std::filesystem::create_symlink("/dev/zero", path, ec);
        return !ec;
    case HostileFile::oversized:
        std::ofstream(path, std::ios::binary).put('x');
        return ::truncate(path.c_str(), static_cast<off_t>(oversizedBytes)) == 0;
    }
    return false;
}

} // namespace brevanto::test
