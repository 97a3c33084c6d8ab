#pragma once
// Which printer settings a command language can express, so the app offers
// only those: receipt languages get neither ribbon nor speed, colour label
// languages no darkness.
#include <string_view>

namespace brevanto::printing {

struct LanguageCaps {
    bool ribbon = false;         // ribbon on or off
    bool darkness = false;       // density
    bool speed = false;
    bool orientation = false;
    bool printOffset = false;    // offsetX, offsetY
    bool edgeSensing = false;
    bool operationMode = false;
    bool feed = false;           // feedDistance
    bool backfeed = false;       // backfeedMode
    bool pause = false;          // pauseBetweenLabels
    bool mirror = false;
    bool invert = false;

    bool operator==(const LanguageCaps&) const = default;

    // By words in the upper-cased name, first matching family wins; names
    // that no family claims get the settings every raster language has.
    static LanguageCaps forLanguage(std::string_view language);
};

} // namespace brevanto::printing
