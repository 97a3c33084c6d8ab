/*
 * Holds an exclusive flock(2) for the lifetime of an object by keeping its own descriptor of the
 * lock file open.
 */
#include "platform/files/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brevanto::files {

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path& lockPath) {
    // Close-on-exec, because a program started meanwhile would otherwise inherit the descriptor
    // and keep the lock held.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    int rc;
    // A signal can break off the wait, which is then taken up again.
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

} // namespace brevanto::files
