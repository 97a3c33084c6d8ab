#pragma once
// The quality options of an Epson colour label printer. A printer record
// keeps them as JSON text (its `colourQuality` string): the app writes it with
// jsonText(), the server reads it back with fromJSON() for every colour job
// and hands the value to the colour generators. Every field's default (empty,
// 0, false) means "the printer keeps its own setting".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::printing {

struct ColourQuality {
    std::string mediaType;    // "P1", "M1", "S1", "T1", "G1", "GS1", "PG1"
    std::string correction;   // the printer's correction: "N", "E", "V", "D" (none)
    std::int64_t brightness = 0; // adjustments of that correction, sent within adjustmentMin…Max
    std::int64_t saturation = 0;
    std::int64_t contrast = 0;
    bool edgeCorrection = false; // black edge correction
    bool preferQuality = false;  // pause for head maintenance instead of printing on
    std::string speed;           // mm/s: "300" or "150"
    std::string blackInk;        // "BK" or "MK"; chooses an ICC profile, no printer command
    std::string spotColourList;  // path of a spot-colour list (UCL) file
    bool sharpEdges = false;     // rasterise without smoothing
    std::string printQuality;    // "D", "S", "N", "Q", "M"; see printQualityCodes
    std::string direction;       // head direction: "B" both, "U" one
    bool borderless = false;     // print 1.5 mm past each label edge (ESC/P2 raster)
    bool lessBanding = false;    // the print method with less banding at 720 dpi (ESC/P2 raster)

    bool operator==(const ColourQuality&) const = default;

    // Decodes a printer's JSON text key by key: a missing, null or wrongly
    // typed key keeps its default. Text that is not a JSON object (the empty
    // text included) gives the all-default value. Never fails.
    static ColourQuality fromJSON(std::string_view text);

    // Empty when every field is at its default; otherwise compact JSON with
    // all fifteen keys, sorted.
    std::string jsonText() const;

    // The ESC/Label "^S(" setting commands for this value, each ended by a
    // line feed; empty when none applies. `correctionOff` is set when the
    // pages were matched to an ICC profile on the host, so the printer's own
    // correction must be off.
    std::string escLabelCommands(bool correctionOff, std::string_view model) const;

    // Whether the model takes print-quality and head-direction commands:
    // its name holds "CW-C6000", "CW-C6010" or "CW-C6500" (case-sensitive).
    static bool takesQualityCommands(std::string_view model);

    // The print-quality codes the printer accepts for a media type; the app
    // offers exactly these.
    static std::vector<std::string> printQualityCodes(std::string_view mediaType);

    // "P1", "M1", "S1", "T1", "G1", "GS1", "PG1".
    static const std::vector<std::string>& mediaTypeCodes();

    // The range offered for brightness, saturation and contrast, and the one
    // they are clamped to when sent.
    static constexpr std::int64_t adjustmentMin = -25;
    static constexpr std::int64_t adjustmentMax = 25;
};

} // namespace brevanto::printing
