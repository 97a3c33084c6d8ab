/*
 * Runs the functions of Files.h and Replace.h on real files in temporary folders and checks
 * contents, permission bits, error codes and what is left in the folder. Entries are counted after
 * replaces because a forgotten temporary would not show in the target's contents. One test forks a
 * reader process, and others change the environment or the umask, which belong to the whole
 * process.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/Files.h"
#include "platform/files/Replace.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
namespace fs = std::filesystem;

TEST(Files, AtomicWriteReplacesWholeFileWithMode) {
    test::TempDir dir;
    auto p = dir.path() / "a.json";
    ASSERT_TRUE(files::atomicWrite(p, "first"));
    ASSERT_TRUE(files::atomicWrite(p, "second, longer"));
    EXPECT_EQ(*files::readFile(p), "second, longer");
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    int count = 0;
    for (auto& e : fs::directory_iterator(dir.path())) { (void)e; ++count; }
    EXPECT_EQ(count, 1);
}

TEST(Files, UnsyncedAtomicWriteReplacesTheSameWay) {
    test::TempDir dir;
    auto p = dir.path() / "status.json";
    ASSERT_TRUE(files::atomicWrite(p, "old"));
    // The file being replaced has mode 0600, so finding 0640 afterwards shows that the mode comes
    // from this call and is not carried over.
    ASSERT_TRUE(files::atomicWrite(p, "new", 0640, files::Durability::unsynced));
    EXPECT_EQ(*files::readFile(p), "new");
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The distance between the iterators is the number of entries; a second one would be a
    // temporary that was never renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The second name keeps the bytes once the first goes, replaces what was
// there, and a link that cannot be made leaves the old file and no temporary.
TEST(Files, AtomicLinkGivesTheSameBytesASecondName) {
    test::TempDir dir;
    const auto first = dir.path() / "job-1.zpl";
    const auto copy = dir.path() / "copy.bin";
    ASSERT_TRUE(files::createNewFile(first, "^XA^FDlabel^FS^XZ"));
    ASSERT_TRUE(files::atomicWrite(copy, "an older copy"));
    ASSERT_TRUE(files::atomicLink(first, copy));
    struct stat a {}, b {};
    ASSERT_EQ(stat(first.c_str(), &a), 0);
    ASSERT_EQ(stat(copy.c_str(), &b), 0);
    // Equal inode numbers prove a hard link; comparing the bytes would also pass for a copy. Both
    // names lie in one folder, so the numbers are comparable.
    EXPECT_EQ(a.st_ino, b.st_ino);
    fs::remove(first);
    EXPECT_EQ(*files::readFile(copy), "^XA^FDlabel^FS^XZ");

    // The source doesn't exist, so no link can be made and the rename over copy.bin must not
    // happen.
    auto failed = files::atomicLink(dir.path() / "gone.zpl", copy);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, ENOENT);
    EXPECT_EQ(*files::readFile(copy), "^XA^FDlabel^FS^XZ");
    // job-1.zpl was removed above, so copy.bin is the one entry expected.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Files, AtomicWriteIntoMissingFolderFailsAndNamesTheFile) {
    test::TempDir dir;
    // Only the file's own folder is missing, and atomicWrite must report that instead of creating
    // it.
    auto r = files::atomicWrite(dir.path() / "missing" / "x.json", "x");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("x.json"), std::string::npos);
    EXPECT_EQ(r.error().code, ENOENT);
}

// A reader in another process must only ever see one whole version.
TEST(Files, ConcurrentReaderProcessNeverSeesPartialFile) {
    test::TempDir dir;
    auto p = dir.path() / "doc.json";
    // Different letters and lengths, so a truncated file or a mix of both versions equals neither
    // string.
    std::string a(200000, 'a'), b(300000, 'b');
    ASSERT_TRUE(files::atomicWrite(p, a));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code, 2 for a failed read and 1 for a torn one, since a
    // gtest failure recorded here would stay in its own copy of memory. _exit skips destructors
    // and exit handlers, so the child doesn't delete the folder the parent is still writing to.
    if (child == 0) {
        for (int i = 0; i < 400; ++i) {
            auto r = files::readFile(p);
            if (!r) _exit(2);
            if (*r != a && *r != b) _exit(1);
        }
        _exit(0);
    }
    // The file starts as a and i = 0 writes b, so each write changes the contents.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(files::atomicWrite(p, i % 2 ? a : b));
    int status = 0;
    waitpid(child, &status, 0);
    // Checked first because WEXITSTATUS means something only after a normal exit, not after a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Files, ConfigurationDirectoryFollowsXdgDataHome) {
    test::TempHome home;
    EXPECT_EQ(files::configurationDirectory(), home.dataHome() / "Brevanto" / "BrevantoPrintColour");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(files::configurationDirectory(), home.path() / ".local/share/Brevanto/BrevantoPrintColour");
    setenv("XDG_DATA_HOME", "relative/path", 1); // not absolute: ignored as the XDG rules say
    EXPECT_EQ(files::configurationDirectory(), home.path() / ".local/share/Brevanto/BrevantoPrintColour");
}

TEST(Files, ExpandTilde) {
    test::TempHome home;
    EXPECT_EQ(files::expandTilde("~"), home.path().string());
    EXPECT_EQ(files::expandTilde("~/Labels"), (home.path() / "Labels").string());
    // expandTilde knows only the current user's home; names are left to expandTildeAndUser.
    EXPECT_EQ(files::expandTilde("~other/x"), "~other/x");
    EXPECT_EQ(files::expandTilde("/abs/~/x"), "/abs/~/x");

    EXPECT_EQ(files::expandTildeAndUser("~/Labels"), (home.path() / "Labels").string());
    // Rests on the machine's password database giving root the home /root.
    EXPECT_EQ(files::expandTildeAndUser("~root"), "/root");
    EXPECT_EQ(files::expandTildeAndUser("~root/Labels"), "/root/Labels");
    EXPECT_EQ(files::expandTildeAndUser("~no-such-user-here/x"), "~no-such-user-here/x");
    EXPECT_EQ(files::expandTildeAndUser("Labels/~root"), "Labels/~root");
}

TEST(Files, CreateDirectoriesUsesModeAndAppendAppends) {
    test::TempDir dir;
    auto d = dir.path() / "a" / "b";
    ASSERT_TRUE(files::createDirectories(d, 0700));
    struct stat st {};
    ASSERT_EQ(stat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(files::appendFile(d / "log", "one\n"));
    ASSERT_TRUE(files::appendFile(d / "log", "two\n"));
    EXPECT_EQ(*files::readFile(d / "log"), "one\ntwo\n");
    auto list = files::listDirectory(d);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].name, "log");
    EXPECT_TRUE((*list)[0].isRegularFile);
    // Two appends of four bytes each, newlines included.
    EXPECT_EQ((*list)[0].size, 8u);
    // log is a regular file, so it can't serve as a parent folder.
    EXPECT_FALSE(files::createDirectories(d / "log" / "x"));
}

TEST(Files, CreateNewFileIsPrivateAndNeverReplacesOne) {
    test::TempDir dir;
    const fs::path p = dir.path() / "job-1.zpl";
    // With no umask, the 0600 found below can only come from createNewFile; a umask of 077 would
    // hide a file created with 0666. The old umask is restored before the first ASSERT, which
    // could leave the test early.
    const mode_t previous = ::umask(0);
    auto made = files::createNewFile(p, "^XA^XZ");
    ::umask(previous);
    ASSERT_TRUE(made) << made.error().message;
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto again = files::createNewFile(p, "other");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, EEXIST);
    EXPECT_EQ(files::readFile(p).value_or(""), "^XA^XZ");
}

TEST(Files, AbandonedWriteTemporariesGoOnceOldEnough) {
    test::TempDir dir;
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    // Plants files with atomicWrite itself, whose own temporary is gone after the rename. Aged
    // files are dated two hours back, far beyond the 60 seconds used below.
    auto plant = [&](const std::string& name, bool aged) {
        ASSERT_TRUE(files::atomicWrite(dir.path() / name, "x"));
        if (aged) fs::last_write_time(dir.path() / name, old);
    };
    plant(".history.json.tmp-a1B2c3", true);
    plant(".4f1c.doc.tmp-Zz0099", true);
    plant(".status.json.tmp-young1", false); // a writer may be at work on it
    plant("history.json", true);
    plant(".hidden", true);
    // Old enough, but "short" has five characters where a temporary's ending has six.
    plant(".x.tmp-short", true);
    EXPECT_TRUE(files::isWriteTemporaryName(".printers.json.tmp-QwErTy"));
    EXPECT_FALSE(files::isWriteTemporaryName("printers.json.tmp-QwErTy"));
    // The history and doc temporaries go. The status one is too young, and the other three don't
    // have a temporary's name whatever their age.
    EXPECT_EQ(files::removeAbandonedTemporaries(dir.path(), std::chrono::seconds(60)), 2u);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".hidden", ".status.json.tmp-young1", ".x.tmp-short", "history.json"}));
    EXPECT_EQ(files::removeAbandonedTemporaries(dir.path() / "missing", std::chrono::seconds(60)), 0u);
}
