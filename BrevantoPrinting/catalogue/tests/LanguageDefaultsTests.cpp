/*
 * Checks the two lookups that turn a printer language name into settings: the default ranges for
 * density, speed and gap, and the flags for what a language supports. Each test spells out its
 * expected values in a local table and runs every row through the lookup, so a changed default or
 * flag has to be changed here too. The lookups group names independently of each other:
 * "FINGERPRINT" gets the ZPL defaults but not the ZPL flags. The tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrevantoPrinting/catalogue/LanguageCaps.h"
#include "BrevantoPrinting/catalogue/LanguageDefaults.h"

using namespace brevanto::printing;

TEST(LanguageDefaults, TheElevenRecords) {
    // Minimum, default and maximum of the density, then the same for the speed. The gap is missing
    // because all the records share one gap range.
    struct Row { const char* key; std::int64_t dMin, d, dMax, sMin, s, sMax; };
    const Row rows[] = {
        {"ZPL", 1, 12, 30, 2, 6, 12}, {"EPL", 0, 7, 15, 1, 3, 6},   {"TSPL", 0, 8, 15, 1, 4, 14},
        {"DPL", 0, 10, 30, 1, 4, 12}, {"SBPL", 1, 3, 5, 1, 3, 8},   {"EZPL", 0, 8, 20, 1, 3, 7},
        {"SLCS", 0, 10, 20, 1, 3, 6}, {"TPCL", 0, 5, 10, 2, 4, 10}, {"IPL", 0, 10, 20, 1, 4, 12},
        {"DP", 0, 5, 10, 1, 4, 12},   {"CPCL", 0, 0, 20, 0, 3, 8},
    };
    const auto& table = LanguageDefaults::table();
    // Together with the eleven distinct keys looked up below, the size shows that the table holds
    // no further record.
    ASSERT_EQ(table.size(), 11u);
    const std::map<std::string, std::string> backfeeds = {{"A", "100% After Printing"},
                                                          {"B", "0% After Printing"},
                                                          {"N", "Default - 90% After Printing"},
                                                          {"O", "No Backfeed"},
                                                          {"All", "10-90"}};
    for (const Row& r : rows) {
        const LanguageDefaults& d = table.at(r.key);
        EXPECT_EQ(d.language, r.key);
        // All nine numbers are compared as one list, so a failure prints the whole record. For ZPL
        // that is 1, 12, 30, 2, 6, 12 and then the common gap values 0, 3, 20.
        EXPECT_EQ(std::vector<std::int64_t>({d.densityMin, d.density, d.densityMax, d.speedMin, d.speed, d.speedMax,
                                             d.gapMin, d.gap, d.gapMax}),
                  std::vector<std::int64_t>({r.dMin, r.d, r.dMax, r.sMin, r.s, r.sMax, 0, 3, 20}))
            << r.key;
        // The order is checked on the record itself, so a default outside its range fails even if
        // the same wrong number was entered in the rows above. A default may equal its limit, as
        // CPCL's density of 0 does.
        EXPECT_LE(d.densityMin, d.density);
        EXPECT_LE(d.density, d.densityMax);
        EXPECT_LE(d.speedMin, d.speed);
        EXPECT_LE(d.speed, d.speedMax);
        EXPECT_EQ(d.backfeeds, backfeeds);
        EXPECT_EQ(d.backfeed, "N");
        EXPECT_TRUE(d.resetCommand.empty() && d.calibrateCommand.empty() && d.printConfigCommand.empty());
    }
    // The ZPL record is the class's own defaults.
    const LanguageDefaults plain;
    const LanguageDefaults& zpl = table.at("ZPL");
    EXPECT_EQ(std::vector<std::int64_t>({plain.densityMin, plain.density, plain.densityMax, plain.speedMin, plain.speed,
                                         plain.speedMax, plain.gapMin, plain.gap, plain.gapMax}),
              std::vector<std::int64_t>({zpl.densityMin, zpl.density, zpl.densityMax, zpl.speedMin, zpl.speed,
                                         zpl.speedMax, zpl.gapMin, zpl.gap, zpl.gapMax}));
    EXPECT_EQ(plain.language, "ZPL");
    EXPECT_EQ(plain.backfeeds, backfeeds);
}

TEST(LanguageDefaults, NamesMapToTheirFamily) {
    struct Case { const char* name; const char* key; };
    // The cases pin down matching by family, not by key. Case is ignored, and prefixed or suffixed
    // forms such as "GEPL" and "EPL2" find their base language. Unrecognised and empty names get
    // ZPL, and so does "DP", although the table has a DP record; that one is reached through
    // "Direct Protocol", where a second blank already breaks the match. Where a name holds two
    // languages, the cases fix which wins: EPL over DPL, CPCL over ZPL.
    const Case cases[] = {
        {"zpl", "ZPL"}, {"ZPL II", "ZPL"}, {"ZPL-II", "ZPL"}, {"ESC/POS", "ZPL"}, {"Dymo", "ZPL"},
        {"FINGERPRINT", "ZPL"}, {"MPCL", "ZPL"}, {"", "ZPL"}, {"DP", "ZPL"}, {"GZPL", "ZPL"}, {"Zebra", "ZPL"},
        {"Direct Protocol", "DP"}, {"direct protocol", "DP"}, {"DirectProtocol", "DP"}, {"Direct  Protocol", "ZPL"},
        {"EPL2", "EPL"}, {"GEPL", "EPL"}, {"SEPL", "EPL"}, {"EPL DPL", "EPL"},
        {"TSPL-EZD", "TSPL"}, {"TSC", "TSPL"},
        {"DMX", "DPL"}, {"Datamax", "DPL"}, {"SDPL", "DPL"},
        {"SATO", "SBPL"}, {"GoDEX", "EZPL"}, {"BIXOLON", "SLCS"}, {"Toshiba TEC", "TPCL"},
        {"STPCL", "TPCL"}, {"SCPCL", "CPCL"}, {"ZPL-CPCL", "CPCL"}, {"SIPL", "IPL"},
    };
    // The brackets keep the empty name visible in a failure message.
    for (const Case& c : cases) EXPECT_EQ(LanguageDefaults::defaults(c.name).language, c.key) << "[" << c.name << "]";
    // Comparing addresses shows that the lookup returns the table's own record, not a copy, and
    // that aliases share it.
    EXPECT_EQ(&LanguageDefaults::defaults("EPL2"), &LanguageDefaults::defaults("GEPL"));
    EXPECT_EQ(&LanguageDefaults::defaults("EPL"), &LanguageDefaults::table().at("EPL"));
}

TEST(LanguageCaps, TheFourteenRows) {
    // Flags in field order: ribbon darkness speed orientation printOffset
    // edgeSensing operationMode feed backfeed pause mirror invert.
    const auto caps = [](const char* flags) {
        // Character i of the string sets the field at position i, so the pointer list must keep
        // the order given above and each string needs twelve characters. "000010000001" switches
        // on printOffset and invert.
        LanguageCaps c;
        bool* fields[] = {&c.ribbon, &c.darkness, &c.speed, &c.orientation, &c.printOffset, &c.edgeSensing,
                          &c.operationMode, &c.feed, &c.backfeed, &c.pause, &c.mirror, &c.invert};
        for (int i = 0; i < 12; ++i) *fields[i] = flags[i] == '1';
        return c;
    };
    struct Case { const char* name; const char* flags; };
    // Names that could fit several rows fix the precedence: "ESC/POS STAR" gets the Star flags,
    // "ZPL EPL" those of ZPL and "TEC IPL" those of TPCL. The last pattern is also the fallback,
    // as the empty name shows. "DP" has that pattern, while "Direct Protocol" adds edgeSensing.
    const Case cases[] = {
        {"ESC/Label", "000111100010"},   {"esclabel", "000111100010"},    {"esc/p colour", "000111100010"},
        {"ESC/POS", "000000000001"},     {"ESCPOS", "000000000001"},      {"StarPRNT", "000010000001"},
        {"STAR LINE", "000010000001"},   {"ESC/POS STAR", "000010000001"},
        {"BROTHER", "000100110011"},     {"P-touch", "000100110011"},     {"ptouch", "000100110011"},
        {"Dymo", "010100000011"},        {"DYMO", "010100000011"},
        {"MPCL II", "000110100011"},     {"Monarch", "000110100011"},     {"Paxar", "000110100011"},
        {"ZPL", "111111111111"},         {"ZPL II", "111111111111"},      {"EZPL", "111111111111"},
        {"SZPL", "111111111111"},        {"ZPL EPL", "111111111111"},
        {"TSPL-EZD", "111111110011"},    {"TSC", "111111110011"},
        {"EPL", "111110000001"},         {"EPL2", "111110000001"},        {"SEPL", "111110000001"},
        {"TPCL", "111111100011"},        {"STPCL", "111111100011"},       {"TEC IPL", "111111100011"},
        {"BRADY", "000101100011"},
        {"Direct Protocol", "111111000011"}, {"directprotocol", "111111000011"},
        {"IPL", "010110000011"},         {"SIPL", "010110000011"},
        {"CAB", "111111000011"},         {"JScript", "111111000011"},
        {"DP", "111110000011"},          {"DPL", "111110000011"},         {"SBPL", "111110000011"},
        {"SATO", "111110000011"},        {"CPCL", "111110000011"},        {"FINGERPRINT", "111110000011"},
        {"", "111110000011"},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageCaps::forLanguage(c.name), caps(c.flags)) << "[" << c.name << "]";
}
