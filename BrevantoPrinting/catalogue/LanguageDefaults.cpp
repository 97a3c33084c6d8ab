/*
 * Finds the slider ranges and presets for a language or make in two steps: the name is reduced to
 * a family key by the ordered fragment rules, and the key picks a record from the table. Rules and
 * records are const statics built on first use, so returned references stay valid while the
 * program runs. Every key a rule can give needs a record, or the lookup throws.
 */
#include "BrevantoPrinting/catalogue/LanguageDefaults.h"

#include <array>
#include <initializer_list>
#include <utility>

#include "platform/text/Unicode.h"

namespace brevanto::printing {
namespace {

// Both members only refer to their text and fragments, which must outlive the rule, as they do in
// the static array below.
struct FamilyRule {
    std::initializer_list<std::string_view> fragments;
    std::string_view key;
};

// Tested in order; the first rule with a fragment anywhere in the name wins,
// so "EPL" catches "GEPL" and "SEPL" before any later family is tried.
const std::array<FamilyRule, 10>& familyRules() {
    static const std::array<FamilyRule, 10> rules = {{
        {{"EPL"}, "EPL"},
        {{"TSPL", "TSC"}, "TSPL"},
        {{"DPL", "DATAMAX", "DMX"}, "DPL"},
        {{"SBPL", "SATO"}, "SBPL"},
        {{"EZPL", "GODEX"}, "EZPL"},
        {{"SLCS", "BIXOLON"}, "SLCS"},
        {{"TPCL", "TEC"}, "TPCL"},
        {{"DIRECT PROTOCOL", "DIRECTPROTOCOL"}, "DP"},
        {{"IPL"}, "IPL"},
        {{"CPCL", "COMTEC"}, "CPCL"},
    }};
    return rules;
}

} // namespace

// Stores the values as given, without checking that a default lies within its range. The three
// command strings are not parameters and stay empty.
LanguageDefaults::LanguageDefaults(std::string language_, std::int64_t densityMin_, std::int64_t density_,
                                   std::int64_t densityMax_, std::int64_t speedMin_, std::int64_t speed_,
                                   std::int64_t speedMax_, std::int64_t gapMin_, std::int64_t gap_,
                                   std::int64_t gapMax_, std::map<std::string, std::string> backfeeds_,
                                   std::string backfeed_)
    : language(std::move(language_)), densityMin(densityMin_), density(density_), densityMax(densityMax_),
      speedMin(speedMin_), speed(speed_), speedMax(speedMax_), gapMin(gapMin_), gap(gap_), gapMax(gapMax_),
      backfeeds(std::move(backfeeds_)), backfeed(std::move(backfeed_)) {}

std::map<std::string, std::string> LanguageDefaults::standardBackfeeds() {
    return {{"A", "100% After Printing"},
            {"B", "0% After Printing"},
            {"N", "Default - 90% After Printing"},
            {"O", "No Backfeed"},
            {"All", "10-90"}};
}

const std::map<std::string, LanguageDefaults>& LanguageDefaults::table() {
    static const std::map<std::string, LanguageDefaults> records = [] {
        std::map<std::string, LanguageDefaults> out;
        const auto add = [&out](const char* key, std::int64_t dMin, std::int64_t d, std::int64_t dMax,
                                std::int64_t sMin, std::int64_t s, std::int64_t sMax) {
            // Gap and backfeed are the same for every family: gap 0 to 20 with 3 preset, and "N",
            // which must remain a key of standardBackfeeds().
            out.emplace(key, LanguageDefaults(key, dMin, d, dMax, sMin, s, sMax, 0, 3, 20, standardBackfeeds(), "N"));
        };
        // The numbers are minimum, preset and maximum, first for density and then for speed: ZPL
        // allows density 1 to 30 with 12 preset, and speed 2 to 12 with 6.
        add("ZPL", 1, 12, 30, 2, 6, 12);
        add("EPL", 0, 7, 15, 1, 3, 6);
        add("TSPL", 0, 8, 15, 1, 4, 14);
        add("DPL", 0, 10, 30, 1, 4, 12);
        add("SBPL", 1, 3, 5, 1, 3, 8);
        add("EZPL", 0, 8, 20, 1, 3, 7);
        add("SLCS", 0, 10, 20, 1, 3, 6);
        add("TPCL", 0, 5, 10, 2, 4, 10);
        add("IPL", 0, 10, 20, 1, 4, 12);
        add("DP", 0, 5, 10, 1, 4, 12);  // Direct Protocol
        add("CPCL", 0, 0, 20, 0, 3, 8);
        return out;
    }();
    return records;
}

// "Godex EZPL" passes the first four rules and matches the fifth, giving "EZPL" and so density 8
// within 0 to 20. The returned view points to a string literal and doesn't depend on the argument.
std::string_view LanguageDefaults::familyKey(std::string_view languageOrMake) {
    const std::string upper = text::uppercased(languageOrMake);
    for (const FamilyRule& rule : familyRules())
        for (std::string_view fragment : rule.fragments)
            if (upper.find(fragment) != std::string::npos) return rule.key;
    return "ZPL";
}

// at() throws on a key without a record, so a new family needs both a rule and an add() line.
const LanguageDefaults& LanguageDefaults::defaults(std::string_view languageOrMake) {
    return table().at(std::string(familyKey(languageOrMake)));
}

} // namespace brevanto::printing
