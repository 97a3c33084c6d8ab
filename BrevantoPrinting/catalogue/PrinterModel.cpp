/*
 * Unpacks the compact catalogue rows into full records once, on first use, and answers every
 * lookup by scanning that one table in catalogue order. Row order therefore matters: a make's
 * first row also stands for models of that make which aren't listed. The lists of names and values
 * are returned as copies, except the make list, which is built once and kept.
 */
#include "BrevantoPrinting/catalogue/PrinterModel.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "BrevantoPrinting/catalogue/PrinterModelTable.h"
#include "BrevantoPrinting/catalogue/TextMatch.h"
#include "platform/text/Collation.h"

namespace brevanto::printing {
namespace {

// Always returns at least one piece: "a|b" gives two, "a|" gives "a" and an empty one, and empty
// text gives one empty piece. The pieces view the input and must not outlive it.
std::vector<std::string_view> splitAtBars(std::string_view s) {
    std::vector<std::string_view> out;
    while (true) {
        const auto bar = s.find('|');
        out.push_back(s.substr(0, bar));
        if (bar == std::string_view::npos) return out;
        s.remove_prefix(bar + 1);
    }
}

// Reads the leading digits and ignores the rest; text with no number at its start, or one too
// large, gives 0.
std::int64_t number(std::string_view s) {
    std::int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::vector<PrinterModel::Resolution> resolutionsOf(std::string_view text) {
    std::vector<PrinterModel::Resolution> out;
    for (auto pair : splitAtBars(text)) {
        const auto x = pair.find('x');
        // "203x300" becomes 203 by 300. Without an 'x', npos + 1 wraps to 0, so both halves are
        // the whole text and "203" becomes 203 by 203.
        out.push_back({number(pair.substr(0, x)), number(pair.substr(x + 1))});
    }
    return out;
}

std::vector<std::string> languagesOf(std::string_view text) {
    std::vector<std::string> out;
    for (auto name : splitAtBars(text)) out.emplace_back(name);
    return out;
}

std::vector<PrinterModel> buildTable() {
    using namespace catalogue;
    const auto rows = modelRows();
    std::vector<PrinterModel> table;
    table.reserve(rows.size());
    for (const ModelRow& row : rows) {
        // The option bits are spread over separate flags in the constructor's order. The last
        // argument, applicator, has no bit here and is false for every row.
        table.emplace_back(std::string(row.make), std::string(row.model), (row.options & ribbon) != 0,
                           (row.options & rfid) != 0, (row.options & cutter) != 0, (row.options & rewinder) != 0,
                           (row.options & peeler) != 0, resolutionsOf(row.resolutions), languagesOf(row.languages),
                           row.headWidth, row.heads, false);
    }
    return table;
}

} // namespace

PrinterModel::PrinterModel(std::string make_, std::string model_, bool ribbon_, bool rfid_, bool cutter_,
                           bool rewinder_, bool peeler_, std::vector<Resolution> resolutions_,
                           std::vector<std::string> languages_, double headWidth_, std::int64_t heads_,
                           bool applicator_)
    : make(std::move(make_)), model(std::move(model_)), ribbon(ribbon_), rfid(rfid_), cutter(cutter_),
      rewinder(rewinder_), peeler(peeler_), applicator(applicator_), resolutions(std::move(resolutions_)),
      languages(std::move(languages_)), headWidth(headWidth_), heads(heads_) {}

// The span is writable and shared, so a change made through it, or through a pointer from find(),
// is seen by all later lookups.
std::span<PrinterModel> PrinterModel::all() {
    // A function-local static is built exactly once, and concurrent first
    // callers wait for it; the vector is never resized afterwards, so the
    // records keep their addresses.
    static std::vector<PrinterModel> table = buildTable();
    return table;
}

// An exact make and model wins; otherwise the make's first row is returned, so a non-null result
// may be another model. Null means the make has no row at all.
PrinterModel* PrinterModel::find(std::string_view make, std::string_view model) {
    const auto table = all();
    const catalogue::ExactText wantMake(make), wantModel(model);
    for (PrinterModel& row : table)
        if (wantMake.equals(row.make) && wantModel.equals(row.model)) return &row;
    for (PrinterModel& row : table)
        if (wantMake.equals(row.make)) return &row;
    return nullptr;
}

// Collected on the first call and kept, so later changes to the table don't show here.
const std::vector<std::string>& PrinterModel::allMakes() {
    static const std::vector<std::string> makes = [] {
        std::vector<std::string> out;
        for (const PrinterModel& row : all())
            if (std::find(out.begin(), out.end(), row.make) == out.end()) out.push_back(row.make);
        std::sort(out.begin(), out.end(), text::LocalizedStandardLess{});
        return out;
    }();
    return makes;
}

std::vector<std::string> PrinterModel::modelsForMake(std::string_view make) {
    const catalogue::ExactText wanted(make);
    std::vector<std::string> out;
    for (const PrinterModel& row : all())
        if (wanted.equals(row.make)) out.push_back(row.model);
    // The stable sort keeps catalogue order for names that compare equal; duplicates stay in. An
    // unknown make gives an empty list.
    std::stable_sort(out.begin(), out.end(), text::LocalizedStandardLess{});
    return out;
}

std::vector<PrinterModel::Resolution> PrinterModel::resolutionsFor(std::string_view make, std::string_view model) {
    if (const PrinterModel* row = find(make, model)) return row->resolutions;
    // Reached only for an unknown make, since find() falls back to a row of the make for an
    // unknown model. languagesFor() works the same way with "ZPL".
    return {{203, 203}};
}

std::vector<std::string> PrinterModel::languagesFor(std::string_view make, std::string_view model) {
    if (const PrinterModel* row = find(make, model)) return row->languages;
    return {"ZPL"};
}

} // namespace brevanto::printing
