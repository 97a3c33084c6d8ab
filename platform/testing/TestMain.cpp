#include <gtest/gtest.h>

#include <memory>

#include "platform/testing/TempHome.h"

// Every test process runs with HOME and XDG_DATA_HOME in a temporary folder.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto home = std::make_unique<brevanto::test::TempHome>();
    int rc = RUN_ALL_TESTS();
    home.reset();
    return rc;
}
