#pragma once
// The PPD of a printer's system queue: its label sizes (and those of its
// extraction groups installed as sizes), a nominal resolution and the colour
// models. The queue passes PDF to the server unchanged; the printer's command
// language is applied there.
//
// The text is UTF-8 whose every character is in Latin-1, the encoding the PPD
// declares (other characters of the title and labels become "?");
// helper::ppdFileBytes gives the file's bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared-model/PrinterConfig.h"

namespace brevanto::utility::PPDGenerator {

struct SizeEntry {
    std::string key;   // "w<points>h<points>", with "_2", "_3"… when taken
    // The size's name, " · " and its size in millimetres as the app writes
    // one, in the C notation of a file every language reads
    // ("4 × 6 in · 101.6 × 152.4 mm"); the key stays ASCII.
    std::string label;
    std::int64_t w = 0; // points
    std::int64_t h = 0;
    friend bool operator==(const SizeEntry&, const SizeEntry&) = default;
};

// Never empty: a printer without sizes gets "4 × 6 in".
std::vector<SizeEntry> sizeEntries(const model::PrinterConfig& printer);

// The whole PPD, naming `iconPath` as the queue's icon; none without one.
// Only the installer knows whether an icon was taken for the queue: a PPD
// never names one it refused.
std::string ppd(const model::PrinterConfig& printer, const std::optional<std::string>& iconPath = std::nullopt);

} // namespace brevanto::utility::PPDGenerator
