#pragma once
// The catalogue's rows as constants; PrinterModel::all() makes its records
// from them on first use.
#include <cstdint>
#include <span>
#include <string_view>

namespace brevanto::printing::catalogue {

enum ModelOption : unsigned {
    none = 0,
    ribbon = 1u << 0,
    rfid = 1u << 1,
    cutter = 1u << 2,
    rewinder = 1u << 3,
    peeler = 1u << 4,
};

struct ModelRow {
    std::string_view make;
    std::string_view model;
    unsigned options;              // ModelOption bits
    std::string_view resolutions;  // "203x203|300x300"
    std::string_view languages;    // "TSPL|EPL|ZPL", the default first
    double headWidth;              // inches
    std::int64_t heads;
};

std::span<const ModelRow> modelRows();

} // namespace brevanto::printing::catalogue
