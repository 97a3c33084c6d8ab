#include <gtest/gtest.h>

#include <string>

#include "platform/files/Files.h"
#include "platform/process/Process.h"
#include "shared-model/Edition.h"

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

// The desktop's menu, the software centre and the app's own window title
// say the same name: the edition's.
TEST(DesktopEntry, NamesTheAppAsItsWindowsDo) {
    const std::string name(model::Edition::displayName);
    const std::string source(BREVANTO_SOURCE_DIR);
    auto entry = files::readFile(source + "/BrevantoPrintUtility/services/desktop/com.brevanto.print.utility.colour.desktop");
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->find("\nName=" + name + "\n"), std::string::npos) << *entry;
    auto metainfo = files::readFile(source + "/packaging/com.brevanto.print.utility.colour.metainfo.xml");
    ASSERT_TRUE(metainfo);
    EXPECT_NE(metainfo->find("<name>" + name + "</name>"), std::string::npos);
    // Its description names the app the same way.
    EXPECT_NE(metainfo->find(name + " lets any program print"), std::string::npos);
}
