#pragma once
// Profiles and reference values for colour tests: ICC files from Debian
// packages (colord-data, icc-profiles-free, ghostscript's own), a profile made
// here that can only serve as a source, and LittleCMS's own transicc tool as
// the reference for converted values.
#include <lcms2.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/Process.h"

namespace brevanto::colourtest {

inline const std::filesystem::path adobeRGB = "/usr/share/color/icc/colord/AdobeRGB1998.icc";     // display, RGB
inline const std::filesystem::path colordSRGB = "/usr/share/color/icc/colord/sRGB.icc";           // display, RGB
inline const std::filesystem::path ghostscriptCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc"; // printer, CMYK, Lab tables
inline const std::filesystem::path ghostscriptGrey = "/usr/share/color/icc/ghostscript/default_gray.icc"; // display, grey
inline const std::filesystem::path namedColours = "/usr/share/color/icc/colord/x11-colors.icc";   // named colours, Lab
inline const std::filesystem::path freeGrey = "/usr/share/color/icc/Gray.icc";                    // icc-profiles-free, grey

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An RGB profile of the input class whose only table runs from the device to
// the connection space (A2B0), as a scanner's profile would: usable as a
// source, never as a destination.
inline std::vector<std::uint8_t> inputOnlyRGBProfile() {
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 2.4);
    cmsSetDeviceClass(h, cmsSigInputClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    // Two grid points a channel: device 0…1 straight to the encoded Lab range.
    cmsUInt16Number table[2 * 2 * 2 * 3];
    for (int i = 0; i < 8; ++i)
        for (int ch = 0; ch < 3; ++ch)
            table[i * 3 + ch] = ((i >> (2 - ch)) & 1) ? 0xFFFF : 0;
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, table));
    cmsWriteTag(h, cmsSigAToB0Tag, lut);
    cmsPipelineFree(lut);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "Test scanner");
    cmsWriteTag(h, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

// A chart of RGB colours: a 6-level cube, the grey ramp and a few saturated
// and dark colours where tables bend most.
inline std::vector<std::array<std::uint8_t, 3>> colourChart() {
    std::vector<std::array<std::uint8_t, 3>> chart;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                chart.push_back({static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                                 static_cast<std::uint8_t>(b * 51)});
    for (int v = 0; v <= 255; v += 17) chart.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    for (auto c : std::vector<std::array<std::uint8_t, 3>>{
             {250, 10, 5}, {5, 200, 30}, {20, 30, 240}, {255, 200, 0}, {128, 0, 128}, {3, 7, 11}, {90, 60, 30}})
        chart.push_back(c);
    return chart;
}

// transicc's values for `chart` from sRGB into `profile` with the engine's
// intent number (0 perceptual, 1 relative, 2 saturation, 3 absolute), as
// 8-bit numbers, `channels` per colour. Empty when transicc fails.
inline std::vector<std::vector<int>> transiccFromSRGB(const std::filesystem::path& profile, int engineIntent,
                                                      const std::vector<std::array<std::uint8_t, 3>>& chart,
                                                      int channels) {
    std::string input;
    for (const auto& c : chart)
        input += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
    process::RunOptions options;
    options.input = input;
    auto run = process::run({"transicc", "-n", "-e", "-i*sRGB", "-o" + profile.string(),
                             "-t" + std::to_string(engineIntent)},
                            options);
    if (!run || !run->succeeded()) return {};
    std::istringstream out(run->output);
    std::vector<std::vector<int>> values;
    for (std::size_t i = 0; i < chart.size(); ++i) {
        std::vector<int> v(static_cast<std::size_t>(channels));
        for (int& x : v)
            if (!(out >> x)) return {};
        values.push_back(v);
    }
    return values;
}

} // namespace brevanto::colourtest
