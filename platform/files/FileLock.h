#pragma once
// An advisory lock between processes that share a file by name (the server
// and the configuration app both rewrite history.json). It orders their
// read-change-write sequences; readers that only read need no lock, because
// every write is an atomic whole-file replace.
#include <filesystem>

namespace brevanto::files {

class ExclusiveFileLock {
public:
    // Opens (creating with mode 0600) `lockPath` and waits for an exclusive
    // flock(2) on it. When the file cannot be opened or locked the object
    // holds nothing and locked() is false: callers go ahead unlocked, as the
    // write that follows would fail the same way.
    explicit ExclusiveFileLock(const std::filesystem::path& lockPath);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace brevanto::files
