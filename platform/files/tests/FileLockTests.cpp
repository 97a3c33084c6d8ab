/*
 * Checks when ExclusiveFileLock holds its lock by probing the same file through a second open.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/files/FileLock.h"
#include "platform/testing/TempHome.h"

using brevanto::files::ExclusiveFileLock;

namespace {
// Whether another open file description could take the lock right now.
bool othersCanLock(const std::filesystem::path& p) {
    // flock belongs to the open file description, so a fresh open conflicts even within one
    // process. Without O_CREAT, the probe also needs the lock file to exist after release.
    int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return ok;
}
} // namespace

TEST(ExclusiveFileLock, HoldsTheLockForItsLifetimeOnly) {
    brevanto::test::TempDir dir;
    auto path = dir.path() / ".history.json.lock";
    {
        ExclusiveFileLock lock(path);
        ASSERT_TRUE(lock.locked());
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_FALSE(othersCanLock(path));
    }
    EXPECT_TRUE(othersCanLock(path));
}

TEST(ExclusiveFileLock, AnUncreatableLockFileHoldsNothing) {
    brevanto::test::TempDir dir;
    // The parent folder is missing, so creation fails, which must show in locked() and not as an
    // exception.
    ExclusiveFileLock lock(dir.path() / "missing-folder" / "x.lock");
    EXPECT_FALSE(lock.locked());
}
