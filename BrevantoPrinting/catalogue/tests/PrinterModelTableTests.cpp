/*
 * Checks the printer model table and its lookup against literal values and against expectation
 * lists pulled in by an include. Helpers turn a record's columns into text, so that one loop can
 * compare columns of different types. The table tests walk PrinterModel::all() by position or
 * count its values, while the lookup tests call PrinterModel::find(). Records are shared and can
 * be changed through the pointer find() returns, so a test that writes to one must put the old
 * value back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BrevantoPrinting/PrinterMakes.h"
#include "BrevantoPrinting/catalogue/PrinterModel.h"

using namespace brevanto::printing;

namespace {

struct MakeExpectation {
    std::string make;
    int rows;
    std::string firstModel;
};

struct TellingRow {
    int row;  // 1-based
    std::string make, model, options, resolutions, languages;
    double headWidth;
    std::int64_t heads;
};

// States that exactly rows records of the make have this value in this column, written as
// columnValue returns it. namedModels are looked up one by one, so a right count made of the wrong
// records still fails.
struct ColumnGroup {
    std::string make, column, value;
    int rows;
    std::vector<std::string> namedModels;
};

#include "PrinterModelTableExpectations.inc"

// Keeps the record's own order, so the same list in another order compares as different. {203,203}
// and {300,300} give 203x203|300x300, and an empty list gives an empty text.
std::string resolutionText(const PrinterModel& m) {
    std::string out;
    for (const auto& r : m.resolutions) {
        if (!out.empty()) out += '|';
        out += std::to_string(r[0]) + "x" + std::to_string(r[1]);
    }
    return out;
}

std::string languageText(const PrinterModel& m) {
    std::string out;
    for (const auto& l : m.languages) {
        if (!out.empty()) out += '|';
        out += l;
    }
    return out;
}

// The names come in the fixed order of flags, so each combination has one spelling: ribbon and
// cutter give ribbon+cutter. A record with no flag set gives none, not an empty text.
std::string optionText(const PrinterModel& m) {
    std::string out;
    const std::pair<bool, const char*> flags[] = {{m.ribbon, "ribbon"}, {m.rfid, "rfid"}, {m.cutter, "cutter"},
                                                 {m.rewinder, "rewinder"}, {m.peeler, "peeler"},
                                                 {m.applicator, "applicator"}};
    for (const auto& [on, name] : flags) {
        if (!on) continue;
        if (!out.empty()) out += '+';
        out += name;
    }
    return out.empty() ? "none" : out;
}

std::string headWidthText(double w) {
    // Widths have at most two decimals; the expectations write them the way
    // the shortest round-trip form does ("4.0", "4.09").
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", w);
    // Trailing zeros go, but one digit stays after the point: 4.00 becomes 4.0, 4.10 becomes 4.1
    // and 4.09 is left alone.
    std::string s = buf;
    while (s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    return s;
}

std::string columnValue(const PrinterModel& m, const std::string& column) {
    if (column == "languages") return languageText(m);
    if (column == "resolutions") return resolutionText(m);
    if (column == "headWidth") return headWidthText(m.headWidth);
    if (column == "options") return optionText(m);
    if (column == "heads") return std::to_string(m.heads);
    // A misspelt column in an expectation is recorded as a failure without stopping the caller,
    // which goes on with an empty text.
    ADD_FAILURE() << "unknown column " << column;
    return {};
}

} // namespace

TEST(PrinterModelTable, RowsStandInTableOrder) {
    const auto all = PrinterModel::all();
    // Both sizes are asserted, not just expected, because the loop indexes both lists with the
    // same i.
    ASSERT_EQ(all.size(), 926u);
    ASSERT_EQ(rowsInOrder.size(), 926u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].make, rowsInOrder[i].first) << "row " << i + 1;
        EXPECT_EQ(all[i].model, rowsInOrder[i].second) << "row " << i + 1;
    }
    // The ends are pinned by literals too, so an edit made alike to the table and to rowsInOrder
    // still shows here.
    EXPECT_EQ(all.front().make, "TSC");
    EXPECT_EQ(all.front().model, "TTP-243E Pro");
    EXPECT_EQ(all.back().make, "Custom");
    EXPECT_EQ(all.back().model, "KUBE II");
}

TEST(PrinterModelTable, EveryRowIsWellFormed) {
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& m : PrinterModel::all()) {
        EXPECT_TRUE(seen.emplace(m.make, m.model).second) << "duplicate " << m.make << " " << m.model;
        EXPECT_GE(m.make.size(), 3u);
        EXPECT_LE(m.make.size(), 19u);
        EXPECT_GE(m.model.size(), 3u) << m.model;
        EXPECT_LE(m.model.size(), 27u) << m.model;
        // Bytes from 0x80 up fail either way: where char is signed they are negative and miss the
        // lower bound, where it is unsigned they miss the upper one.
        for (char c : m.model) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << m.model;
        EXPECT_NE(m.model.front(), ' ');
        EXPECT_NE(m.model.back(), ' ');
        EXPECT_EQ(m.model.find("  "), std::string::npos);
        EXPECT_GE(m.resolutions.size(), 1u);
        EXPECT_LE(m.resolutions.size(), 4u);
        EXPECT_GE(m.languages.size(), 1u);
        EXPECT_LE(m.languages.size(), 9u);
        EXPECT_GE(m.headWidth, 0.75);
        EXPECT_LE(m.headWidth, 8.5);
        // Widths must be whole hundredths, which lets headWidthText print two decimals without
        // loss. The tolerance takes up binary rounding in the product; 4.095 would give about
        // 409.5 and miss by a half.
        EXPECT_NEAR(m.headWidth * 100, std::round(m.headWidth * 100), 1e-9) << m.model;
        EXPECT_FALSE(m.applicator);
        // Resolutions rise, except the Epson ESC/Label rows, which list 600 first.
        const bool escLabel = m.make == "Epson" && m.languages == std::vector<std::string>{"ESC/Label"};
        if (escLabel) {
            EXPECT_EQ(resolutionText(m), "600x600|300x300") << m.model;
        } else {
            // The rise is strict, so a repeated resolution fails too, and starting at 1 lets a
            // single entry pass.
            for (std::size_t i = 1; i < m.resolutions.size(); ++i)
                EXPECT_LT(m.resolutions[i - 1][0], m.resolutions[i][0]) << m.model;
        }
    }
}

TEST(PrinterModelTable, MakesHaveTheirRowCountsAndFirstRows) {
    std::map<std::string, int> counts;
    for (const auto& m : PrinterModel::all()) ++counts[m.make];
    // Checked before the loop, since counts[e.make] adds a zero entry for a make the table lacks.
    EXPECT_EQ(counts.size(), 32u);
    ASSERT_EQ(makes.size(), 32u);
    for (const auto& e : makes) {
        EXPECT_EQ(counts[e.make], e.rows) << e.make;
        // An unknown model makes find() return the make's first record, so the first row is
        // reached without knowing its index.
        const PrinterModel* first = PrinterModel::find(e.make, "no such model");
        ASSERT_NE(first, nullptr) << e.make;
        EXPECT_EQ(first->model, e.firstModel) << e.make;
    }
    EXPECT_TRUE(counts.contains(std::string(postageServiceMake)));
}

TEST(PrinterModelTable, EachMakesColumnsTakeTheirValues) {
    std::map<std::pair<std::string, std::string>, int> groupedRows;
    for (const auto& g : makeColumnGroups) {
        int n = 0;
        for (const auto& m : PrinterModel::all())
            if (m.make == g.make && columnValue(m, g.column) == g.value) ++n;
        EXPECT_EQ(n, g.rows) << g.make << " " << g.column << " " << g.value;
        for (const auto& model : g.namedModels) {
            const PrinterModel* m = PrinterModel::find(g.make, model);
            ASSERT_NE(m, nullptr);
            // A non-null result may be the fallback record, so the name is compared before its
            // column is.
            ASSERT_EQ(m->model, model) << g.make;
            EXPECT_EQ(columnValue(*m, g.column), g.value) << g.make << " " << model << " " << g.column;
        }
        // Sums the expected rows, not the counted ones. A value without a group leaves the sum
        // short of e.rows below; heads is not part of that check.
        groupedRows[{g.make, g.column}] += g.rows;
    }
    // The groups of a column cover all of the make's rows.
    for (const auto& e : makes)
        for (const char* column : {"languages", "resolutions", "headWidth", "options"})
            EXPECT_EQ((groupedRows[{e.make, column}]), e.rows) << e.make << " " << column;
}

TEST(PrinterModelTable, TellingRowsAreExact) {
    const auto all = PrinterModel::all();
    // Pins the number of expectations as well, so dropping some of them is noticed.
    ASSERT_EQ(tellingRows.size(), 94u);
    for (const auto& t : tellingRows) {
        const PrinterModel& m = all[static_cast<std::size_t>(t.row - 1)];
        EXPECT_EQ(m.make, t.make) << t.row;
        EXPECT_EQ(m.model, t.model) << t.row;
        EXPECT_EQ(optionText(m), t.options) << t.row;
        EXPECT_EQ(resolutionText(m), t.resolutions) << t.row;
        EXPECT_EQ(languageText(m), t.languages) << t.row;
        EXPECT_EQ(m.headWidth, t.headWidth) << t.row;
        EXPECT_EQ(m.heads, t.heads) << t.row;
    }
}

TEST(PrinterModelTable, ValueSetsOfTheWholeTable) {
    std::map<std::string, int> pairs, lists, options, combinations;
    std::map<std::size_t, int> perRow, namesRow;
    // first counts the records that list the language, second those that list it first. A record
    // with TSPL-EZD|ZPL adds one to first for both languages, and one to second for TSPL-EZD
    // alone.
    std::map<std::string, std::pair<int, int>> languages;
    std::map<double, int> widths;
    std::map<std::int64_t, int> heads;
    std::set<std::vector<std::string>> distinctLists;
    for (const auto& m : PrinterModel::all()) {
        for (const auto& r : m.resolutions) ++pairs[std::to_string(r[0]) + "x" + std::to_string(r[1])];
        ++perRow[m.resolutions.size()];
        ++lists[resolutionText(m)];
        for (const auto& l : m.languages) ++languages[l].first;
        ++languages[m.languages.front()].second;
        ++namesRow[m.languages.size()];
        distinctLists.insert(m.languages);
        ++widths[m.headWidth];
        ++heads[m.heads];
        const std::pair<bool, const char*> flags[] = {{m.ribbon, "ribbon"}, {m.rfid, "rfid"}, {m.cutter, "cutter"},
                                                     {m.rewinder, "rewinder"}, {m.peeler, "peeler"},
                                                     {m.applicator, "applicator"}};
        // Adding 0 for a flag that is off still creates its entry, so an option no record has
        // appears with a count of 0 and must stand in optionCounts too.
        for (const auto& [on, name] : flags) options[name] += on ? 1 : 0;
        ++combinations[optionText(m)];
    }
    // Whole maps are compared, so a value the expectations do not mention fails just as a wrong
    // count does.
    EXPECT_EQ(pairs, pairCounts);
    EXPECT_EQ(perRow, pairsPerRow);
    EXPECT_EQ(lists, resolutionListCounts);
    EXPECT_EQ(languages, languageCounts);
    EXPECT_EQ(namesRow, namesPerRow);
    EXPECT_EQ(distinctLists.size(), distinctLanguageLists);
    EXPECT_EQ(widths, headWidthCounts);
    EXPECT_EQ(heads, (std::map<std::int64_t, int>{{1, 924}, {2, 2}}));
    EXPECT_EQ(options, optionCounts);
    EXPECT_EQ(combinations, optionCombinations);
}

TEST(PrinterModelTable, ModelNamesUnderTwoMakesDifferByMake) {
    const PrinterModel* tsc = PrinterModel::find("TSC", "T6204e");
    const PrinterModel* printronix = PrinterModel::find("Printronix", "T6204e");
    ASSERT_TRUE(tsc && printronix);
    EXPECT_EQ(tsc->make, "TSC");
    EXPECT_EQ(languageText(*tsc), "TSPL-EZD|ZPL");
    EXPECT_EQ(tsc->headWidth, 4.09);
    EXPECT_EQ(printronix->make, "Printronix");
    EXPECT_EQ(printronix->languages.size(), 9u);
    EXPECT_EQ(printronix->languages.front(), "PGL");
    EXPECT_EQ(printronix->headWidth, 4.1);
    std::map<std::string, std::set<std::string>> makesOfModel;
    // The set drops repeats within a make, so a model counts as shared only when different makes
    // have it.
    for (const auto& m : PrinterModel::all()) makesOfModel[m.model].insert(m.make);
    std::set<std::string> shared;
    for (const auto& [model, ms] : makesOfModel)
        if (ms.size() > 1) shared.insert(model);
    EXPECT_EQ(shared, (std::set<std::string>{"T6204e", "T6304e", "T6604e", "T6206e", "T6306e", "PX4i", "PX6i"}));
}

TEST(PrinterModelTable, IntermecListsEasyCoderModelsTwiceAlike) {
    const auto all = PrinterModel::all();
    // Indices 416 to 423 are each paired with the record eight places later: 416 with 424, and 423
    // with 431. A row inserted before them shifts the range, and both numbers here must follow.
    for (std::size_t i = 416; i < 424; ++i) {
        const PrinterModel& prefixed = all[i];
        const PrinterModel& plain = all[i + 8];
        ASSERT_EQ(prefixed.make, "Intermec");
        ASSERT_EQ(plain.make, "Intermec");
        EXPECT_EQ(prefixed.model, "EasyCoder " + plain.model);
        EXPECT_EQ(optionText(prefixed), optionText(plain));
        EXPECT_EQ(prefixed.resolutions, plain.resolutions);
        EXPECT_EQ(prefixed.languages, plain.languages);
        EXPECT_EQ(prefixed.headWidth, plain.headWidth);
    }
}

TEST(PrinterModelLookup, FindsTheExactRowOrTheMakesFirstRow) {
    const PrinterModel* gk = PrinterModel::find("Zebra", "GK420d");
    ASSERT_NE(gk, nullptr);
    EXPECT_EQ(gk->make, "Zebra");
    EXPECT_EQ(gk->model, "GK420d");
    // Model names shared by two makes resolve within the asked make.
    EXPECT_EQ(PrinterModel::find("Intermec", "PX4i")->make, "Intermec");
    EXPECT_EQ(PrinterModel::find("Honeywell", "PX4i")->make, "Honeywell");

    struct Case { const char* make; const char* model; const char* expected; };
    // Unknown, empty, differently cased and space-padded names all fall back to the make's first
    // record. A caller who needs the exact model therefore has to compare the returned name.
    for (const Case c : {Case{"Zebra", "ZZ9999", "KR203"}, Case{"Zebra", "", "KR203"}, Case{"Zebra", "gk420d", "KR203"},
                         Case{"Zebra", "GK420d ", "KR203"}, Case{"Citizen", "CT-Unknown", "CL-E300"},
                         Case{"BIXOLON", "nothing", "STP-103III"}, Case{"Epson", "?", "TM-C3500"}}) {
        const PrinterModel* m = PrinterModel::find(c.make, c.model);
        ASSERT_NE(m, nullptr) << c.make;
        EXPECT_EQ(m->model, c.expected) << c.make << " / " << c.model;
    }
    // The Citizen receipt printers stand after Zebra but are still found.
    EXPECT_EQ(PrinterModel::find("Citizen", "CT-S4000")->model, "CT-S4000");
}

TEST(PrinterModelLookup, MakesAreComparedAsWholeExactTexts) {
    // A make that does not match has no fallback: the result is null although GK420d exists under
    // Zebra.
    for (const char* make : {"zebra", " Zebra", "Zebra ", "ZEBRA", "", "Toshiba  TEC", "CAB", "Unknown"})
        EXPECT_EQ(PrinterModel::find(make, "GK420d"), nullptr) << "[" << make << "]";
    // A canonically equivalent spelling is the same text: K (U+212A KELVIN SIGN)
    // normalises to the letter K.
    const PrinterModel* kelvin = PrinterModel::find("Zebra", "\xE2\x84\xAAR403");
    ASSERT_NE(kelvin, nullptr);
    // Getting KR403 and not KR203, Zebra's first record, shows that the name itself matched and
    // the fallback was not used.
    EXPECT_EQ(kelvin->model, "KR403");
}

TEST(PrinterModelLookup, LookupsShareOneInstancePerRow) {
    PrinterModel* a = PrinterModel::find("Dymo", "LabelWriter 450");
    PrinterModel* b = PrinterModel::find("Dymo", "LabelWriter 450");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, &PrinterModel::all()[87]);  // row 88
    const double saved = a->headWidth;
    a->headWidth = 2.5;
    EXPECT_EQ(PrinterModel::find("Dymo", "LabelWriter 450")->headWidth, 2.5);
    // Other tests in the process read the same table, and the head width counts would fail if this
    // were not put back.
    a->headWidth = saved;
    EXPECT_EQ(PrinterModel::all().data(), PrinterModel::all().data());
}

TEST(PrinterModelLookup, ConcurrentLookupsSeeOneTable) {
    // Under the sanitizers a torn read of the shared table would show.
    std::vector<const PrinterModel*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector is not resized, so no lock is needed.
    // i is captured by value because the loop goes on changing it.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = PrinterModel::find("Custom", "KUBE II"); });
    for (auto& t : threads) t.join();
    for (const auto* p : seen) EXPECT_EQ(p, &PrinterModel::all().back());
}

TEST(PrinterModelLookup, TheRecordInitialiserSetsEveryField) {
    // The first five flags alternate, so two swapped neighbours would be noticed. applicator is
    // the last argument, after heads, and not beside the other flags.
    const PrinterModel m("Make", "Model", true, false, true, false, true, {{300, 300}}, {"EPL"}, 2.0, 2, true);
    EXPECT_EQ(m.make, "Make");
    EXPECT_EQ(m.model, "Model");
    EXPECT_TRUE(m.ribbon);
    EXPECT_FALSE(m.rfid);
    EXPECT_TRUE(m.cutter);
    EXPECT_FALSE(m.rewinder);
    EXPECT_TRUE(m.peeler);
    EXPECT_TRUE(m.applicator);
    EXPECT_EQ(m.resolutions, (std::vector<PrinterModel::Resolution>{{300, 300}}));
    EXPECT_EQ(m.languages, std::vector<std::string>{"EPL"});
    EXPECT_EQ(m.headWidth, 2.0);
    EXPECT_EQ(m.heads, 2);
}
