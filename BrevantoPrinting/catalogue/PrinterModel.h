#pragma once
// The catalogue of printer models the library knows: make, model, hardware
// options, resolutions, command languages and print head of each. The table
// is built once, on first use, and lives for the process; lookups hand out
// the catalogue's own records, so every caller sees the same instance.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::printing {

// A label size with a display name; lengths in hundredths of a millimetre.
struct NamedLabelSize {
    std::string name;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const NamedLabelSize&) const = default;
};

// What a discovered device was taken for. `model` is set exactly when `make`
// is; `modelMatched` says the model was recognised from the device's names
// rather than being only the make's alphabetically first model.
struct DeviceMatch {
    std::optional<std::string> make;
    std::optional<std::string> model;
    bool modelMatched = false;
    bool operator==(const DeviceMatch&) const = default;
};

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

    // Queries for the app's pickers. Lists sort in the order a file browser
    // uses (case-insensitive, digit runs by value); lookups compare exactly.

    // Each make once, sorted; computed on first use and kept.
    static const std::vector<std::string>& allMakes();
    // The models of exactly `make`, sorted (stable); empty for an unknown make.
    static std::vector<std::string> modelsForMake(std::string_view make);
    // The resolutions / languages of the row find() returns; [[203, 203]] and
    // ["ZPL"] when no row has the make.
    static std::vector<Resolution> resolutionsFor(std::string_view make, std::string_view model);
    static std::vector<std::string> languagesFor(std::string_view make, std::string_view model);

    // From the head width of the row find() returns: 4 in or more (or no
    // row) "4 × 6 in", exactly 3 in "3 × 2 in", anything else "2 × 1 in",
    // named as the app names the sizes it makes.
    static NamedLabelSize defaultLabelSize(std::string_view make, std::string_view model);
    // The DYMO sizes for a make containing "DYMO", the Brother DK sizes for
    // "BROTHER", "P-TOUCH" or "PTOUCH" (any case), else none.
    static std::optional<std::vector<NamedLabelSize>> standardLabelSizes(std::string_view make);

    // Guesses make and model of a discovered device from its manufacturer
    // and product names (either may be missing) and its USB vendor ID (0 when
    // it has none): the make by name, longest make first, else by vendor ID;
    // then the model of that make (or of its alias group) whose name the
    // device's names contain, scored by how much of it they contain.
    static DeviceMatch matchDevice(std::optional<std::string_view> manufacturer,
                                   std::optional<std::string_view> product, std::uint16_t vendorID);
    // Upper-cased (full case mapping) with everything but letters, marks and
    // numbers removed: "CW-C4000e" → "CWC4000E".
    static std::string matchKey(std::string_view text);
    // USB vendor IDs of the makes whose devices may name no make.
    static const std::map<std::uint16_t, std::string>& vendorMakes();
    // Makes whose models stand in for one another.
    static const std::vector<std::vector<std::string>>& makeAliasGroups();
};

} // namespace brevanto::printing
