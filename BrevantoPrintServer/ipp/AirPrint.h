#pragma once
// What a printer shows of itself to driverless clients besides its IPP
// attributes: its media sizes and their self-describing PWG names, the Apple
// Raster capability keywords, and the Bonjour TXT record.
//
// Sizes are integers in hundredths of a millimetre, as the configuration
// stores them.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevanto::ipp {

struct AirPrint {
    struct Media {
        std::int64_t width = 0;
        std::int64_t height = 0;
        bool operator==(const Media&) const = default;
    };

    // The URF keywords in order; "SRGB24" is the colour entry.
    static const std::vector<std::string>& urfCapabilities();

    // Width and height in points (1/72 inch), rounded half away from zero.
    static std::pair<std::int64_t, std::int64_t> mediaPoints(std::int64_t width, std::int64_t height);
    // "210" for whole millimetres, else two decimals ("101.60").
    static std::string millimetreText(std::int64_t hundredths);
    // "om_w288h432_101.60x152.40mm" for 4 x 6 inch.
    static std::string pwgMediaName(std::int64_t width, std::int64_t height);
};

} // namespace brevanto::ipp
