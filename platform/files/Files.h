#pragma once
// Whole-file reads and crash-safe replaces, the configuration directory and
// home-relative paths. Every program finds its configuration the same way.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::files {

struct FileError {
    std::filesystem::path path;
    int code = 0;          // errno
    std::string message;   // human-readable, names the file
};

// Replaces `path` as a whole: writes a temporary file in the same folder,
// fsyncs it, renames it over `path` and fsyncs the folder. A crash leaves
// either the old file or the new one, never a partial or empty file.
std::expected<void, FileError> atomicWrite(const std::filesystem::path& path,
                                           std::string_view bytes, unsigned mode = 0600);

std::expected<std::string, FileError> readFile(const std::filesystem::path& path);

// Reads a file that another program put in a folder the reader watches: only
// a regular file, never through a symbolic link at its last component
// (ELOOP), never blocking on a FIFO or device (opened non-blocking, then
// refused: EINVAL), and none larger than `maxBytes` (EFBIG, also for a file
// that grows past it while being read).
std::expected<std::string, FileError> readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes);

// readRegularFile of what `path` names once every symbolic link on the way
// is followed: for files that legitimately live behind a link (a font or a
// profile a package installs as one, a document the user linked), which must
// still end at a regular file, never a FIFO or device.
std::expected<std::string, FileError> readRegularFileFollowingLinks(const std::filesystem::path& path,
                                                                    std::uintmax_t maxBytes);

// The last `tailBytes` bytes of a regular file (all of it when shorter),
// opened as readRegularFile opens one, and the file's whole size: a log
// keeps its tail without the rest being read.
struct FileTail {
    std::string bytes;
    std::uintmax_t size = 0;
};
std::expected<FileTail, FileError> readRegularFileTail(const std::filesystem::path& path, std::uintmax_t tailBytes);

// Writes a file that must not exist yet (EEXIST when it does), with `mode`
// from its first byte. A failed write leaves no file behind.
std::expected<void, FileError> createNewFile(const std::filesystem::path& path, std::string_view bytes,
                                             unsigned mode = 0600);

// Whether `name` is an atomicWrite() temporary (".<name>.tmp-XXXXXX"),
// which only a writer killed between its write and its rename leaves.
bool isWriteTemporaryName(std::string_view name);
// Deletes the atomicWrite() temporaries in `dir` last changed more than
// `olderThan` ago (younger ones may belong to a writer still at work);
// returns how many went. A missing folder has none.
std::size_t removeAbandonedTemporaries(const std::filesystem::path& dir, std::chrono::seconds olderThan);

// Writes every byte to an open file, again after an interrupted or short
// write; false (errno set) when a write fails.
bool writeAll(int fd, std::string_view bytes);

// Appends to a file (created with `mode` when missing) with one write call.
std::expected<void, FileError> appendFile(const std::filesystem::path& path,
                                          std::string_view bytes, unsigned mode = 0600);

// Creates the folder and any missing parents; new folders get `mode`.
std::expected<void, FileError> createDirectories(const std::filesystem::path& path,
                                                 unsigned mode = 0700);

// The user's home: $HOME, else the password database.
std::filesystem::path homeDirectory();

// "~" and "~/..." become the home directory; every other text is unchanged.
std::string expandTilde(std::string_view path);

// expandTilde, and also "~name" and "~name/..." for the home of the user
// "name" (an unknown user leaves the text unchanged).
std::string expandTildeAndUser(std::string_view path);

// $XDG_DATA_HOME (default ~/.local/share) / "Brevanto" / "BrevantoPrintColour".
// Not created here.
std::filesystem::path configurationDirectory();

struct DirectoryEntry {
    std::string name;
    std::filesystem::path path;
    bool isDirectory = false;
    bool isRegularFile = false;
    std::uintmax_t size = 0;
    std::chrono::system_clock::time_point modified{};
};

// The entries of a folder (not recursive, "." and ".." left out), in no
// particular order. A missing or unreadable folder is an error. A symbolic
// link is described by what it points to, or, with `followLinks` false, as
// itself (neither a folder nor a regular file).
std::expected<std::vector<DirectoryEntry>, FileError> listDirectory(const std::filesystem::path& dir,
                                                                    bool followLinks = true);

FileError makeError(const std::filesystem::path& path, int code, std::string_view what);

} // namespace brevanto::files
