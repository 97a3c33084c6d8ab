#pragma once
// The catalogue of printer models the library knows: make, model, hardware
// options, resolutions, command languages and print head of each. The table
// is built once, on first use, and lives for the process; lookups hand out
// the catalogue's own records, so every caller sees the same instance.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::printing {

class PrinterModel {
public:
    // [horizontal, vertical] dots per inch.
    using Resolution = std::array<std::int64_t, 2>;

    std::string make;   // as the user sees it, exact case and blanks ("cab", "Toshiba TEC")
    std::string model;  // unique within its make
    bool ribbon = false;
    bool rfid = false;
    bool cutter = false;
    bool rewinder = false;
    bool peeler = false;
    bool applicator = false;
    std::vector<Resolution> resolutions;  // in the model's own order, never empty in the catalogue
    std::vector<std::string> languages;   // the first is the model's default language
    double headWidth = 4.0;               // inches
    std::int64_t heads = 1;

    PrinterModel(std::string make, std::string model, bool ribbon, bool rfid, bool cutter, bool rewinder,
                 bool peeler, std::vector<Resolution> resolutions, std::vector<std::string> languages,
                 double headWidth, std::int64_t heads, bool applicator);

    // The 926 records in table order. The first call builds the table (once,
    // also when several threads arrive together); the span never changes
    // length and its records stay where they are for the life of the process.
    static std::span<PrinterModel> all();

    // The first record whose make and model equal the arguments as whole
    // texts, else the make's first record in table order (it stands in for a
    // model the table does not list), else nullptr. Nothing is trimmed or
    // case-folded: "zebra" is not "Zebra".
    static PrinterModel* find(std::string_view make, std::string_view model);
};

} // namespace brevanto::printing
