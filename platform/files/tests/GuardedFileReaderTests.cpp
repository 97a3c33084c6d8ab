/*
 * Takes one path through several states (missing, FIFO, symbolic link, too large, readable, FIFO
 * again) and checks which readings produce a log line. The steps build on each other: the list of
 * lines grows through the whole test, so each expected count includes the earlier ones.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/files/GuardedFileReader.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
namespace fs = std::filesystem;

namespace {

TEST(GuardedFileReader, TellsEachFaultOnceUntilTheFileReadsWellOrFailsAnotherWay) {
    test::TempDir dir;
    std::vector<std::string> told;
    files::GuardedFileReader reader([&](const std::string& line) { told.push_back(line); });
    const fs::path file = dir.path() / "status.json";

    EXPECT_FALSE(reader.read(file, 100)); // missing: no fault
    EXPECT_TRUE(told.empty());

    // Nobody opens this FIFO for writing, so a blocking open would hang the test.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.read(file, 100).error().code, EINVAL);
    ASSERT_EQ(told, (std::vector<std::string>{"Couldn't read " + file.string() + ": it is not a regular file"}));

    fs::remove(file);
    // Following the link would reach a device and give EINVAL, so ELOOP shows that the link itself
    // was refused.
    fs::create_symlink("/dev/zero", file);
    EXPECT_EQ(reader.read(file, 100).error().code, ELOOP);
    EXPECT_EQ(reader.read(file, 100).error().code, ELOOP);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], "Couldn't read " + file.string() + ": it is a symbolic link");

    fs::remove(file);
    // 3145728 bytes against a limit of 2097152.
    ASSERT_TRUE(files::atomicWrite(file, std::string(3 << 20, 'x')));
    EXPECT_EQ(reader.read(file, std::uintmax_t(2) << 20).error().code, EFBIG);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2], "Couldn't read " + file.string() + ": it is larger than 2 MiB");

    ASSERT_TRUE(files::atomicWrite(file, "{}"));
    EXPECT_EQ(reader.read(file, 100).value(), "{}");
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(reader.read(file, 100));
    EXPECT_EQ(told.size(), 4u) << "told again after it had read well";

    // Another file's fault is its own; a name with a line break cannot
    // forge a second log line.
    const fs::path odd = dir.path() / "a\nb.json";
    // The first file already stands refused with EINVAL; this one is still told because faults are
    // remembered by path. The line break, byte 0x0a, appears as the four characters \x0a, and the
    // b after them belongs to the name.
    ASSERT_EQ(::mkfifo(odd.c_str(), 0600), 0);
    EXPECT_FALSE(reader.read(odd, 100));
    ASSERT_EQ(told.size(), 5u);
    EXPECT_EQ(told[4], "Couldn't read " + (dir.path() / "a\\x0ab.json").string() + ": it is not a regular file");
}

} // namespace
