#pragma once
// Darkness, speed and gap ranges with their defaults for each family of
// command languages, so the app can preset a new printer and keep its
// sliders within what the language accepts.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace brevanto::printing {

class LanguageDefaults {
public:
    std::string language = "ZPL";  // the record's key in table()
    std::int64_t densityMin = 1;   // in the language's own darkness steps
    std::int64_t density = 12;
    std::int64_t densityMax = 30;
    std::int64_t speedMin = 2;     // in the language's own speed steps
    std::int64_t speed = 6;
    std::int64_t speedMax = 12;
    std::int64_t gapMin = 0;
    std::int64_t gap = 3;
    std::int64_t gapMax = 20;
    std::map<std::string, std::string> backfeeds = standardBackfeeds();
    std::string backfeed = "N";    // a key of `backfeeds`
    std::string resetCommand;
    std::string calibrateCommand;
    std::string printConfigCommand;

    LanguageDefaults() = default;
    LanguageDefaults(std::string language, std::int64_t densityMin, std::int64_t density, std::int64_t densityMax,
                     std::int64_t speedMin, std::int64_t speed, std::int64_t speedMax, std::int64_t gapMin,
                     std::int64_t gap, std::int64_t gapMax, std::map<std::string, std::string> backfeeds,
                     std::string backfeed);

    // The record of the family the name belongs to, found by fragments of the
    // upper-cased name ("EPL2" → EPL, "Datamax" → DPL, "Toshiba TEC" → TPCL);
    // the ZPL record for every other name, the empty one included.
    static const LanguageDefaults& defaults(std::string_view languageOrMake);
    // The key of that record ("EPL", "DP", ...; "ZPL" for every other name).
    static std::string_view familyKey(std::string_view languageOrMake);
    // The eleven records by key; built once, on first use.
    static const std::map<std::string, LanguageDefaults>& table();
    // The five backfeed choices every record carries.
    static std::map<std::string, std::string> standardBackfeeds();
};

} // namespace brevanto::printing
