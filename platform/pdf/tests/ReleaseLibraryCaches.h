#pragma once
// cairo and fontconfig keep font caches for the life of the process; freeing
// them when the tests end keeps the leak checker's report about our code.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace brevanto::pdf::fixtures {

class ReleaseLibraryCaches : public ::testing::Environment {
public:
    void TearDown() override {
        cairo_debug_reset_static_data();
        FcFini();
    }
};

inline ::testing::Environment* const releaseLibraryCaches =
    ::testing::AddGlobalTestEnvironment(new ReleaseLibraryCaches);

} // namespace brevanto::pdf::fixtures
