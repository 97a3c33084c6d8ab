/*
 * Checks Bundle's resource lookup in a throwaway folder tree, and how the main bundle's folders
 * follow from the executable and the environment. The second test changes a variable of the whole
 * process, so it clears it before its first check and again at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/files/Bundle.h"
#include "platform/testing/TempHome.h"

namespace fs = std::filesystem;
using brevanto::files::Bundle;

namespace {

TEST(Bundle, FindsResourcesByNameExtensionAndSubdirectory) {
    brevanto::test::TempDir dir;
    fs::create_directories(dir.path() / "Resources/Localization/de.json");  // a folder, not a table
    fs::create_directories(dir.path() / "Resources/Localization/sub");
    std::ofstream(dir.path() / "Resources/Localization/fr.json") << "{}";
    std::ofstream(dir.path() / "top.json") << "{}";

    auto bundle = Bundle::open(dir.path());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->pathForResource("fr", "json", "Resources/Localization"),
              dir.path() / "Resources/Localization/fr.json");
    EXPECT_EQ(bundle->pathForResource("top", "json"), dir.path() / "top.json");
    EXPECT_EQ(bundle->pathForResource("de", "json", "Resources/Localization"), std::nullopt);
    // fr.json exists only further down, so the lookup must not search subfolders by itself.
    EXPECT_EQ(bundle->pathForResource("fr", "json"), std::nullopt);
    // top.json does exist one level up: a name must not climb out of its subdirectory.
    EXPECT_EQ(bundle->pathForResource("../top", "json", "Resources"), std::nullopt);

    EXPECT_FALSE(Bundle::open(dir.path() / "missing"));
    EXPECT_FALSE(Bundle::open(dir.path() / "top.json"));
}

TEST(Bundle, MainBundleLivesBesideTheExecutableUnlessOverridden) {
    const fs::path exeDir = brevanto::files::executableDirectory();
    EXPECT_TRUE(fs::exists(exeDir / "platform_files_tests"));

    unsetenv("BREVANTO_RESOURCES");
    EXPECT_EQ(Bundle::main().bundlePath(), exeDir);
    EXPECT_EQ(Bundle::main().resourcePath(), (exeDir.parent_path() / "share/brevanto-print").lexically_normal());

    brevanto::test::TempDir dir;
    setenv("BREVANTO_RESOURCES", dir.path().c_str(), 1);
    // main() has to consult the variable anew here; a path remembered from the calls above would
    // fail.
    EXPECT_EQ(Bundle::main().resourcePath(), dir.path());
    setenv("BREVANTO_RESOURCES", "", 1);
    EXPECT_EQ(Bundle::main().resourcePath(), (exeDir.parent_path() / "share/brevanto-print").lexically_normal());
    unsetenv("BREVANTO_RESOURCES");
}

} // namespace
