#pragma once
// cairo, pango and fontconfig keep font caches for the life of the process;
// the leak checker's suppressions (scripts/lsan.supp) name those libraries,
// so its report stays about our code. The caches are not torn down at exit:
// pango's font maps load fontconfig on threads of their own and may still
// hold cairo fonts then, which cairo's debug reset treats as a fatal error.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

namespace brevanto::pdf::fixtures {

class ReleaseLibraryCaches : public ::testing::Environment {
public:
    void TearDown() override { pango_cairo_font_map_set_default(nullptr); }
};

inline ::testing::Environment* const releaseLibraryCaches =
    ::testing::AddGlobalTestEnvironment(new ReleaseLibraryCaches);

} // namespace brevanto::pdf::fixtures
