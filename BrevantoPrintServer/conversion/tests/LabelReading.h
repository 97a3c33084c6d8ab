#pragma once
// Reads barcodes back from rendered labels with zbarimg, the way a scanner
// would read the printed label.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/graphics/Png.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"

namespace brevanto::test {

// Every symbol zbarimg finds, as "<type>:<data>" lines (e.g. "CODE-128:12345").
inline std::vector<std::string> zbarRead(const graphics::Image& image) {
    TempDir dir;
    const auto png = graphics::encodePNG(image);
    EXPECT_TRUE(png);
    if (!png) return {};
    const auto path = dir.path() / "label.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                static_cast<std::streamsize>(png->size()));
    // BREVANTO_KEEP_LABELS=<folder> keeps every label read, for a look.
    if (const char* keep = std::getenv("BREVANTO_KEEP_LABELS")) {
        static int counter = 0;
        std::filesystem::copy_file(path, std::filesystem::path(keep) / ("label-" + std::to_string(++counter) + ".png"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    auto run = process::run({"zbarimg", "-q", path.string()});
    EXPECT_TRUE(run) << "zbarimg cannot be started";
    std::vector<std::string> found;
    if (!run) return found;
    std::istringstream lines(run->output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) found.push_back(line);
    return found;
}

} // namespace brevanto::test
