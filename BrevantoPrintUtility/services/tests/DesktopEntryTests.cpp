#include <gtest/gtest.h>

#include <string>

#include "platform/files/Files.h"
#include "platform/process/Process.h"

using namespace brevanto;

// The desktop entry through which the desktop hands both URL schemes to
// the app, several URLs at once allowed.
TEST(DesktopEntry, DeclaresBothURLSchemes) {
    const std::string path = std::string(BREVANTO_SOURCE_DIR) +
                             "/BrevantoPrintUtility/services/desktop/com.brevanto.print.utility.colour.desktop";
    auto text = files::readFile(path);
    ASSERT_TRUE(text) << path;
    EXPECT_NE(text->find("\nMimeType=x-scheme-handler/bvprint;x-scheme-handler/brevantoprintcolour;\n"),
              std::string::npos);
    EXPECT_NE(text->find("\nExec=BrevantoPrintUtility %U\n"), std::string::npos);
    auto checked = process::run({"desktop-file-validate", path});
    ASSERT_TRUE(checked) << "desktop-file-validate is missing (scripts/install-deps installs it)";
    EXPECT_TRUE(checked->succeeded()) << checked->output << checked->errorOutput;
}
