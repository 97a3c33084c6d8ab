#include <gtest/gtest.h>

#include "BrevantoPrintServer/delivery/FileNames.h"
#include "platform/files/Files.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::server;

TEST(FileNames, SanitizedFileName) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", "PrintJob"},
        {"   ", "PrintJob"},
        {" \t", " _"}, // the tab is replaced before the blank test
        {"Shelf A/B: left", "Shelf A_B_ left"},
        {"Returns", "Returns"},
        {" padded ", " padded "},                       // spaces stay
        {"a-b_c.d e", "a-b_c.d e"},
        {"Café Zürich №5", "Café Zürich _5"},           // letters of any script stay; № is a symbol
        {"e\xCC\x81", "e\xCC\x81"},                     // a combining mark is kept
        {"東京 ラベル", "東京 ラベル"},
        {"٣ Ⅻ", "٣ Ⅻ"},                                // digits and letter numbers of other scripts
        {"\xF0\x9F\x93\xA6\xF0\x9F\x9A\x9A", "__"},     // two emoji: one "_" per scalar
        {"👨‍👩‍👧", "_____"},                                // a ZWJ family is five scalars
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a\tb\nc", "a_b_c"},
        {"bad\xFF\xFE", "bad__"},                       // invalid bytes count one each
        {"__", "__"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizedFileName(c.in), c.out) << c.in;
}

TEST(FileNames, KeepAlphanumerics) {
    EXPECT_EQ(keepAlphanumerics("esc/p2"), "escp2");
    EXPECT_EQ(keepAlphanumerics("esc/pos"), "escpos");
    EXPECT_EQ(keepAlphanumerics("zpl"), "zpl");
    EXPECT_EQ(keepAlphanumerics(""), "");
    EXPECT_EQ(keepAlphanumerics("/-/"), "");
    EXPECT_EQ(keepAlphanumerics("dymo 550"), "dymo550");
    EXPECT_EQ(keepAlphanumerics("tspl²"), "tspl²"); // a superscript digit is a number
}

TEST(FileNames, TimestampIsLocalAndFixedWidth) {
    auto t = std::chrono::system_clock::from_time_t(0) + std::chrono::hours(24 * 365);
    auto stamp = fileTimestamp(t);
    ASSERT_EQ(stamp.size(), 15u);
    EXPECT_EQ(stamp[8], '-');
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    EXPECT_EQ(stamp, buf);
}

TEST(FileNames, NewFilesNeverReplaceExistingOnes) {
    test::TempDir dir;
    std::vector<std::uint8_t> a = {'a'}, b = {'b'}, c = {'c'};
    EXPECT_EQ(*writeNewFile(dir.path(), "Job", ".zpl", a), "Job.zpl");
    EXPECT_EQ(*writeNewFile(dir.path(), "Job", ".zpl", b), "Job-2.zpl");
    EXPECT_EQ(*writeNewFile(dir.path(), "Job", ".zpl", c), "Job-3.zpl");
    EXPECT_EQ(*files::readFile(dir.path() / "Job.zpl"), "a");
    EXPECT_EQ(*files::readFile(dir.path() / "Job-2.zpl"), "b");
    // A symbolic link in the way is not followed.
    std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "Link.bin");
    EXPECT_EQ(*writeNewFile(dir.path(), "Link", ".bin", a), "Link-2.bin");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));

    auto missing = writeNewFile(dir.path() / "missing", "Job", ".zpl", a);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}
