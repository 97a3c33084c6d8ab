#pragma once
// Whole-file replaces for files that need less than atomicWrite() gives:
// one whose loss in a power cut costs nothing, or one whose bytes are
// already in another file.
#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/files/Files.h"

namespace brevanto::files {

// Whether a replace waits until the new file is on the disk (synced) or
// only until every reader sees it whole (unsynced: after a power cut the
// file may hold its older content, for what a later synced write or a
// restart puts right anyway).
enum class Durability { synced, unsynced };

// atomicWrite(); unsynced, neither fsync runs, and readers still never see a
// partial file.
std::expected<void, FileError> atomicWrite(const std::filesystem::path& path, std::string_view bytes, unsigned mode,
                                           Durability durability);

// Replaces `path` with a second name of the file `existing` (a hard link
// made under a temporary name, then renamed over `path`), so the bytes are
// not written again and stay under `path` when `existing` goes. Fails
// (the old `path` kept) where no link can be made, as across file systems.
// Synced as atomicWrite() is: the shared bytes and the new name are on the
// disk when it returns, whatever `existing` was written with.
std::expected<void, FileError> atomicLink(const std::filesystem::path& existing, const std::filesystem::path& path);

} // namespace brevanto::files
