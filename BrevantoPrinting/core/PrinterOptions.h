#pragma once
// Everything a generator needs to know about the printer and the media besides
// the pages. Built per job from the printer's configuration; each generator
// reads the fields its language can express and ignores the rest. Texts are
// the stored setting values and are compared exactly and case-sensitively.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "platform/json/Json.h"

namespace brevanto::printing {

// Horizontal and vertical dots per inch.
struct DotsPerInch {
    std::int64_t x = 203;
    std::int64_t y = 203;
    bool operator==(const DotsPerInch&) const = default;
};

struct PrinterOptions {
    std::string language = "ZPL";
    std::string make = "Zebra";
    std::string model = "GK420d";
    // Dots per inch: [x, y]; [d] means d × d; [] means the generator's default.
    std::vector<std::int64_t> resolution = {203, 203};
    std::string orientation = "Normal"; // "Normal" or "Flipped"
    std::string head = "None";          // "None", "Left", "Right"
    bool usePrinterSettings = false;
    bool ribbon = false;
    std::int64_t gap = 300;             // hundredths of a millimetre
    std::int64_t gapOffset = 0;         // hundredths of a millimetre
    std::int64_t density = 0;           // the language's own darkness scale
    std::int64_t speed = 0;             // the language's own unit
    std::int64_t offsetX = 0;           // dots
    std::int64_t offsetY = 0;           // dots
    std::string edgeSensing = "Gap";    // "Gap", "BlackMark", "Continuous"
    std::string operationMode = "Tear"; // "Tear", "PeelOff", "Rewind", "Cutter", "Applicator"
    std::string cutterMode = "AfterJob"; // "AfterJob", "EveryNLabels"
    std::int64_t cutterInterval = 1;
    std::int64_t feedDistance = 0;      // dots; 0 = none
    std::string backfeedMode = "Default"; // "Default", "Always", "Never"
    bool pauseBetweenLabels = false;
    bool mirror = false;
    bool invert = false;

    // Horizontal and vertical dots per inch, `fallback` for an empty list.
    std::int64_t dpiX(std::int64_t fallback = 203) const;
    std::int64_t dpiY(std::int64_t fallback = 203) const;

    // The resolution as the raster generators compute sizes with it: the
    // first entry and the second (the first again when there is one), each
    // at least 1 so that nothing divides by zero; 203 × 203 for an empty list.
    DotsPerInch dotsPerInch() const;

    bool operator==(const PrinterOptions&) const = default;

    // Combines the 23 fields in declaration order (the resolution as its
    // element count, then its elements); consistent with ==.
    std::size_t hash() const;

    // All 23 keys.
    json::Json toJSON() const;
    // Strict: every one of the 23 keys must be present with the right JSON
    // type (no defaults); other keys are ignored. The error names the key.
    static std::expected<PrinterOptions, std::string> fromJSON(const json::Json& value);
};

} // namespace brevanto::printing

template <>
struct std::hash<brevanto::printing::PrinterOptions> {
    std::size_t operator()(const brevanto::printing::PrinterOptions& o) const noexcept { return o.hash(); }
};
