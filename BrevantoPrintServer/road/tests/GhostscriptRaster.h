#pragma once
// PostScript pages rendered by Ghostscript, for the Apple Raster tests: its
// appleraster device makes the documents AirPrint devices send, and its PNM
// devices the same pages as plain pixels to compare with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/Process.h"

namespace brevanto::server::gstest {

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Renders `program` into folder/outputName (which may hold %d for the page
// number) and gives that file's bytes (empty for a %d name).
inline std::string ghostscript(const std::filesystem::path& folder, const std::string& program,
                               const std::string& device, int dpi, const std::vector<std::string>& extra,
                               const std::string& outputName) {
    const auto source = folder / "page.ps";
    std::ofstream(source, std::ios::trunc) << program;
    std::vector<std::string> argv{"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=" + device,
                                  "-r" + std::to_string(dpi), "-sOutputFile=" + (folder / outputName).string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(source.string());
    auto result = process::run(argv);
    EXPECT_TRUE(result && result->succeeded()) << (result ? result->errorOutput : result.error().message);
    return readBytes(folder / outputName);
}

// Apple Raster of 8-bit grey or sRGB pages.
inline std::string appleRaster(const std::filesystem::path& folder, const std::string& program, int dpi, bool colour,
                               const std::string& outputName) {
    return ghostscript(folder, program, "appleraster", dpi,
                       {colour ? "-dcupsColorSpace=19" : "-dcupsColorSpace=18", "-dcupsBitsPerColor=8"}, outputName);
}

} // namespace brevanto::server::gstest
