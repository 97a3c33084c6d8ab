/*
 * Runs the catalogue's list queries, device matching and label sizes against the real table, not a
 * test double. The expected counts, first models and fallback rows are therefore facts of that
 * table, and adding or moving rows can change them. The catalogue is shared by the whole process,
 * so the one test that alters a record puts the old value back before it ends. Otherwise the tests
 * only read and do not depend on their order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BrevantoPrinting/PrinterMakes.h"
#include "BrevantoPrinting/catalogue/PrinterModel.h"

using namespace brevanto::printing;

namespace {

// Gives the list's size for a missing value, which is how a caller can tell that it is absent. In
// the order checks below, a missing left-hand value makes the comparison fail.
std::size_t indexOf(const std::vector<std::string>& list, const std::string& value) {
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), value) - list.begin());
}

} // namespace

TEST(CatalogueQueries, MakesAreDistinctAndInFileBrowserOrder) {
    const auto& makes = PrinterModel::allMakes();
    EXPECT_EQ(makes.size(), 32u);
    // The set drops duplicates, so an equal size proves the makes distinct.
    EXPECT_EQ(std::set<std::string>(makes.begin(), makes.end()).size(), 32u);
    EXPECT_EQ(&makes, &PrinterModel::allMakes());  // kept, not recomputed
    EXPECT_EQ(makes.front(), "Argox");
    EXPECT_EQ(makes.back(), "Zebra");
    // A make written in lower case sorts among its first letter.
    EXPECT_LT(indexOf(makes, "Brother"), indexOf(makes, "cab"));
    // Plain byte order would put the lower-case "cab" after "Zebra"; ignoring case places it
    // between Brother and Citizen. The iDPRT checks below test the same between Honeywell and
    // Intermec.
    EXPECT_LT(indexOf(makes, "cab"), indexOf(makes, "Citizen"));
    EXPECT_LT(indexOf(makes, "GoDEX"), indexOf(makes, "Gprinter"));
    EXPECT_LT(indexOf(makes, "Honeywell"), indexOf(makes, "iDPRT"));
    EXPECT_LT(indexOf(makes, "iDPRT"), indexOf(makes, "Intermec"));
    EXPECT_NE(indexOf(makes, std::string(postageServiceMake)), makes.size());
}

TEST(CatalogueQueries, ModelsOfAMakeSortByNumbersAsValues) {
    const auto brother = PrinterModel::modelsForMake("Brother");
    EXPECT_EQ(brother.size(), 49u);
    // Compared as text, "QL-1100" would come first because 1 sorts before 8; compared by value,
    // 800 comes before 1100.
    EXPECT_LT(indexOf(brother, "QL-800"), indexOf(brother, "QL-1100"));
    EXPECT_LT(indexOf(brother, "QL-500"), indexOf(brother, "QL-550"));
    EXPECT_EQ(PrinterModel::modelsForMake("Epson").front(), "CW-C4000e");
    const auto citizen = PrinterModel::modelsForMake("Citizen");
    EXPECT_EQ(citizen.size(), 43u);  // both blocks of the table
    // Compares just the first two characters, which shows that the rows from both blocks were
    // merged into one sorted list without fixing the order inside each series.
    EXPECT_TRUE(std::is_sorted(citizen.begin(), citizen.end(), [](const std::string& a, const std::string& b) {
        return a.substr(0, 2) < b.substr(0, 2);
    }));
    const auto monarch = PrinterModel::modelsForMake("Monarch");
    EXPECT_EQ(monarch.front(), "9403");
    EXPECT_LT(indexOf(monarch, "9855"), indexOf(monarch, "9855 RFID"));
    // Wrong case, a trailing blank and an empty make each count as unknown and give an empty list,
    // not an error.
    for (const char* none : {"", "zebra", "Zebra ", "Nobody"}) EXPECT_TRUE(PrinterModel::modelsForMake(none).empty()) << none;
}

TEST(CatalogueQueries, ResolutionsAndLanguagesFallBackToTheMakesFirstRowThenToDefaults) {
    using R = std::vector<PrinterModel::Resolution>;
    using L = std::vector<std::string>;
    // A listed model returns its own row's values; the next pair asks for a model the table lacks
    // and gets those of the make's first row.
    EXPECT_EQ(PrinterModel::resolutionsFor("Zebra", "GX430d"), (R{{300, 300}}));
    EXPECT_EQ(PrinterModel::languagesFor("Zebra", "GX430d"), (L{"ZPL", "EPL"}));
    EXPECT_EQ(PrinterModel::resolutionsFor("Zebra", "ZT231 RFID-X"), (R{{203, 203}}));  // KR203
    EXPECT_EQ(PrinterModel::languagesFor("Zebra", "ZT231 RFID-X"), (L{"ZPL", "ZPL II"}));
    // An unlisted Epson model takes the first Epson row (TM-C3500), not the
    // alphabetically first model.
    EXPECT_EQ(PrinterModel::resolutionsFor("Epson", "TM-Unknown"), (R{{360, 360}, {720, 360}}));
    EXPECT_EQ(PrinterModel::languagesFor("Epson", "TM-Unknown"), L{"ESC/P Colour"});
    EXPECT_EQ(PrinterModel::languagesFor("Epson", "CW-C4000e"), L{"ESC/Label"});
    // GK420d is a listed model, but it is not searched for under other makes: without a matching
    // make the fixed defaults apply.
    for (const char* make : {"", "zebra", "Unknown"}) {
        EXPECT_EQ(PrinterModel::resolutionsFor(make, "GK420d"), (R{{203, 203}})) << make;
        EXPECT_EQ(PrinterModel::languagesFor(make, "GK420d"), L{"ZPL"}) << make;
    }
    // The caller owns its copy.
    auto copy = PrinterModel::languagesFor("Zebra", "GK420d");
    copy.push_back("X");
    // find() returns the catalogue's own record, which still has two languages after the copy has
    // grown to three.
    EXPECT_EQ(PrinterModel::find("Zebra", "GK420d")->languages.size(), 2u);
}

TEST(CatalogueQueries, ConcurrentFirstReadsOfTheMakes) {
    // Each thread writes its own slot in a vector that is already full size, so the writes need no
    // lock. The slots are read after every thread has been joined.
    std::vector<const std::vector<std::string>*> seen(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &PrinterModel::allMakes(); });
    for (auto& t : threads) t.join();
    // Equal addresses show that all the threads got the same list, whichever of them caused it to
    // be built.
    for (const auto* p : seen) EXPECT_EQ(p, &PrinterModel::allMakes());
}

TEST(DeviceMatching, MatchKeys) {
    EXPECT_EQ(PrinterModel::matchKey("CW-C4000e"), "CWC4000E");
    EXPECT_EQ(PrinterModel::matchKey("Zebra Technologies ZTC GK420d"), "ZEBRATECHNOLOGIESZTCGK420D");
    // With the punctuation gone, separate numbers run together, so a key is fit for comparing but
    // not for display.
    EXPECT_EQ(PrinterModel::matchKey("A4.3+/200"), "A43200");
    EXPECT_EQ(PrinterModel::matchKey("straße"), "STRASSE");
    // A text of blanks and punctuation leaves an empty key, which matchDevice treats like a
    // missing name.
    EXPECT_EQ(PrinterModel::matchKey(" -/. "), "");
}

TEST(DeviceMatching, ScoringCases) {
    // A vendor of 0 stands for a device without an ID, so those cases rest on the names alone.
    struct Case {
        std::optional<std::string_view> manufacturer, product;
        std::uint16_t vendor;
        DeviceMatch expected;
    };
    // Some scores behind the results: GK420d is found whole and gets 6 + 100 = 106, and both PX4i
    // rows get 104, so the tie rule decides. "EasyCoder PF4i" gets 113 under Intermec, which is
    // searched because Honeywell's alias group includes it. "Cable Printers" contains the key
    // "CAB", but no cab model scores, so the make's first model is returned with modelMatched
    // false.
    const Case cases[] = {
        // Make by name; the exact model key beats the sibling that shares only a prefix.
        {"Zebra Technologies", "ZTC GK420d", 0, {"Zebra", "GK420d", true}},
        {std::nullopt, "ZD421-HC", 0x0A5F, {"Zebra", "ZD421-HC", true}},
        {"DYMO", "LabelWriter 450", 0, {"Dymo", "LabelWriter 450", true}},
        // The alias group: both PX4i rows score alike; the chosen make's wins.
        {"Intermec", "PX4i", 0, {"Intermec", "PX4i", true}},
        {"Honeywell", "PX4i", 0, {"Honeywell", "PX4i", true}},
        // Epson colour label printers report their names without the final e.
        {"Epson", "CW-C4000", 0, {"Epson", "CW-C4000e", true}},
        {"Epson", "CW-C4000e", 0, {"Epson", "CW-C4000e", true}},
        {"Epson", std::nullopt, 0, {"Epson", "Other Epson ESC/POS Printer", true}},
        // Only a vendor ID: the make's alphabetically first model, not recognised.
        {std::nullopt, std::nullopt, 0x0A5F, {"Zebra", "105SL", false}},
        {"", "", 0x0A5F, {"Zebra", "105SL", false}},
        {std::nullopt, std::nullopt, 0x1446, {std::string(postageServiceMake), "ProLabel Express", false}},
        {std::nullopt, std::nullopt, 0, {}},
        {std::nullopt, std::nullopt, 0x1234, {}},
        {"Unknown Corp", "Thing", 0x1234, {}},
        // Vendor says Honeywell, the name is an Intermec model.
        {std::nullopt, "EasyCoder PF4i", 0x067E, {"Intermec", "EasyCoder PF4i", true}},
        // Short make keys match inside longer words.
        {"Cable Printers", "X", 0, {"cab", "A2+", false}},
    };
    for (const Case& c : cases) {
        const DeviceMatch got = PrinterModel::matchDevice(c.manufacturer, c.product, c.vendor);
        // The comparison covers make, model and modelMatched, so a right guess with the wrong
        // certainty fails too. The message prints "(none)" for missing values.
        EXPECT_EQ(got, c.expected) << c.manufacturer.value_or("(none)") << " / " << c.product.value_or("(none)")
                                   << " → " << got.make.value_or("(none)") << " / " << got.model.value_or("(none)");
    }
}

TEST(LabelSizes, DefaultSizeFollowsTheHeadWidth) {
    const NamedLabelSize fourBySix{"4 × 6 in", 10160, 15240};
    const NamedLabelSize threeByTwo{"3 × 2 in", 7620, 5080};
    const NamedLabelSize twoByOne{"2 × 1 in", 5080, 2540};
    // An unknown make finds no row and takes the largest size, like a head of 4 in or more.
    EXPECT_EQ(PrinterModel::defaultLabelSize("Nobody", "x"), fourBySix);
    EXPECT_EQ(PrinterModel::defaultLabelSize("Zebra", "GK420d"), fourBySix);   // 4.09 in
    EXPECT_EQ(PrinterModel::defaultLabelSize("Star", "TSP143"), threeByTwo);   // 3.0 in
    EXPECT_EQ(PrinterModel::defaultLabelSize("Dymo", "LabelWriter 450"), twoByOne);  // 2.0 in
    EXPECT_EQ(PrinterModel::defaultLabelSize("Toshiba TEC", "B-EX4T1"), fourBySix);  // exactly 4.0
    EXPECT_EQ(PrinterModel::defaultLabelSize("Epson", "TM-T88V"), twoByOne);   // 3.15 in
    // A width that is not a number is neither 4 or more nor 3.
    PrinterModel* row = PrinterModel::find("Custom", "KUBE II");
    // The pointer leads to the shared record that defaultLabelSize will look up, so the change
    // takes effect there, and the old width has to be kept for restoring.
    const double saved = row->headWidth;
    row->headWidth = std::numeric_limits<double>::quiet_NaN();
    // Every comparison with NaN is false, so both width tests fail and the last return is reached.
    EXPECT_EQ(PrinterModel::defaultLabelSize("Custom", "KUBE II"), twoByOne);
    // Without this, later lookups of the model in the same process would still see the NaN.
    row->headWidth = saved;
}

TEST(LabelSizes, DymoAndBrotherTables) {
    const auto dymo = PrinterModel::standardLabelSizes("Dymo");
    // Ends the test here if there is no list, because the optional is dereferenced below.
    ASSERT_TRUE(dymo);
    // Inches × 2540, rounded: 2⁵⁄₁₆ in is 5873.75 and becomes 5874, ⁹⁄₁₆ in is 1428.75 and becomes
    // 1429, and 3⁷⁄₁₆ in is 8731.25 and becomes 8731.
    const std::vector<NamedLabelSize> expectedDymo = {
        {"Address (1⅛ × 3½ in)", 2858, 8890},
        {"Large Address (1⁴⁄₁₀ × 3½ in)", 3556, 8890},
        {"Return Address (¾ × 2 in)", 1905, 5080},
        {"Shipping (2⅛ × 4 in)", 5398, 10160},
        {"Large Shipping (2⁵⁄₁₆ × 4 in)", 5874, 10160},
        {"File Folder (9⁄16 × 3⁷⁄₁₆ in)", 1429, 8731},
        {"Multipurpose (1 × 2⅛ in)", 2540, 5398},
        {"Multipurpose (2¼ × 1¼ in)", 5715, 3175},
        {"Name Badge (2¼ × 4 in)", 5715, 10160},
        {"Square (1 × 1 in)", 2540, 2540},
        {"4XL Shipping (4 × 6 in)", 10160, 15240},
    };
    // Vector equality also fixes the order of the sizes and their exact display names.
    EXPECT_EQ(*dymo, expectedDymo);
    const std::vector<NamedLabelSize> expectedBrother = {
        {"DK-1201 Address (29 × 90 mm)", 2900, 9000},
        {"DK-1202 Shipping (62 × 100 mm)", 6200, 10000},
        {"DK-1204 Multi-purpose (17 × 54 mm)", 1700, 5400},
        {"DK-1208 Large Address (38 × 90 mm)", 3800, 9000},
        {"DK-1209 Small Address (29 × 62 mm)", 2900, 6200},
        {"DK-1218 Round (24 mm dia.)", 2400, 2400},
        {"DK-1219 Round (12 mm dia.)", 1200, 1200},
        {"DK-1241 Large Shipping (102 × 152 mm)", 10200, 15200},
        {"DK-11240 Barcode (102 × 51 mm)", 10200, 5100},
    };
    // The name may be any part of the make text in any case, as "Ptouch Maker" shows. A missing
    // list would compare unequal to the expected one and fail.
    for (const char* make : {"Brother", "brother", "P-touch", "Ptouch Maker"})
        EXPECT_EQ(PrinterModel::standardLabelSizes(make), expectedBrother) << make;
    // Contains both names; the DYMO test runs first and wins.
    EXPECT_EQ(PrinterModel::standardLabelSizes("DYMO by Brother"), expectedDymo);
    EXPECT_EQ(PrinterModel::standardLabelSizes("dymo"), expectedDymo);
    // Other makes, and an empty one, yield no list at all, which is distinct from an empty list.
    EXPECT_FALSE(PrinterModel::standardLabelSizes("Zebra"));
    EXPECT_FALSE(PrinterModel::standardLabelSizes(""));
}
