// Device matching and label sizes of the printer model catalogue.
#include <algorithm>
#include <cmath>

#include "BrevantoPrinting/PrinterMakes.h"
#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "platform/text/Transliteration.h"
#include "platform/text/Unicode.h"

namespace brevanto::printing {
namespace {

// Characters, not bytes: keys may hold letters of any script.
std::size_t length(std::string_view utf8) {
    // A UTF-8 continuation byte has the bit pattern 10xxxxxx, so counting the bytes without it
    // counts code points: "é" is two bytes but adds 1.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

void dropLastCharacter(std::string& utf8) {
    // Continuation bytes are popped until the lead byte goes too, so the string never ends in half
    // a sequence. An empty string stays empty.
    while (!utf8.empty()) {
        const bool lead = (static_cast<unsigned char>(utf8.back()) & 0xC0) != 0x80;
        utf8.pop_back();
        if (lead) return;
    }
}

// An empty needle is found in every haystack, so callers working with derived keys check the key's
// length or emptiness as well.
bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// Rates how well a model fits the device: its whole key found in the device key gives the key's
// length plus 100, otherwise the lengths of its matching tokens are added up. Zero means no
// overlap, and matchDevice then drops the candidate.
std::int64_t score(const PrinterModel& candidate, const std::string& deviceKey) {
    std::string key = PrinterModel::matchKey(candidate.model);
    // Epson's colour label printers end in "e" (CW-C4000e) while the
    // device often reports the name without it.
    if (candidate.make == "Epson" && candidate.model.starts_with("CW-") && candidate.model.ends_with("e") &&
        !contains(deviceKey, key))
        dropLastCharacter(key);
    // A device reporting "CW-C4000" gives the model CW-C4000e 107 by way of the shortened key; one
    // that reports the final e gives it 108. The bonus puts a whole name above token matches
    // unless those add up to more than 100.
    if (!key.empty() && !deviceKey.empty() && contains(deviceKey, key))
        return static_cast<std::int64_t>(length(key)) + 100;
    // Partial credit: the device key "EPSON" gives the model "Other Epson ESC/POS Printer" 5
    // points, for its token "Epson". Tokens of one or two characters are left out, as they would
    // turn up by chance in unrelated names.
    std::int64_t sum = 0;
    for (const std::string& token : text::alphanumericTokens(candidate.model)) {
        const std::string tokenKey = PrinterModel::matchKey(token);
        if (length(tokenKey) >= 3 && contains(deviceKey, tokenKey)) sum += static_cast<std::int64_t>(length(tokenKey));
    }
    return sum;
}

std::optional<std::string> makeByName(const std::string& deviceKey) {
    if (deviceKey.empty()) return std::nullopt;
    std::vector<std::string> makes = PrinterModel::allMakes();
    // Sorts a copy, since allMakes() hands out the shared list. The longest name is tried first,
    // so a device naming both Brother and Dymo is taken for a Brother; makes of equal length keep
    // their list order.
    std::stable_sort(makes.begin(), makes.end(),
                     [](const std::string& a, const std::string& b) { return length(a) > length(b); });
    for (const std::string& make : makes) {
        const std::string key = PrinterModel::matchKey(make);
        // The key may sit anywhere in the device key, even inside a longer word, hence the minimum
        // of three characters.
        if (length(key) >= 3 && contains(deviceKey, key)) return make;
    }
    return std::nullopt;
}

// Rounding matters for fractional inches: 1.125 in × 2540 is 2857.5 and becomes 2858, where
// truncation would give 2857.
std::int64_t hundredths(double value, double factor) {
    return static_cast<std::int64_t>(std::llround(value * factor));  // halves away from zero
}

NamedLabelSize inches(const char* name, double width, double height) {
    return {name, hundredths(width, 2540), hundredths(height, 2540)};
}

NamedLabelSize millimetres(const char* name, double width, double height) {
    return {name, hundredths(width, 100), hundredths(height, 100)};
}

} // namespace

std::string PrinterModel::matchKey(std::string_view textValue) {
    // Device and model names are nearly always ASCII, where full case mapping
    // and the Unicode letter and number classes reduce to the ASCII ones.
    std::string key;
    for (char c : textValue) {
        const auto u = static_cast<unsigned char>(c);
        // The first non-ASCII byte discards the key built so far and converts the whole text
        // again, because full case mapping can change the length: "straße" becomes "STRASSE".
        if (u >= 0x80) return text::keepingAlphanumerics(text::uppercased(textValue));
        if (u >= 'a' && u <= 'z') key += static_cast<char>(u - 'a' + 'A');
        else if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) key += c;
    }
    return key;
}

// Several IDs may share a make, as Honeywell's two do. matchDevice checks the make against the
// catalogue before using it, so an entry here need not have models there.
const std::map<std::uint16_t, std::string>& PrinterModel::vendorMakes() {
    static const std::map<std::uint16_t, std::string> table = {
        {0x0A5F, "Zebra"},   {0x0DD4, "Citizen"}, {0x0930, "Toshiba TEC"}, {0x1D9D, "Datamax"},
        {0x067E, "Honeywell"}, {0x0C2E, "Honeywell"}, {0x0922, "Dymo"}, {0x196D, "Monarch"},
        {0x0BDA, "GoDEX"},   {0x09BE, "SATO"},    {0x1504, "BIXOLON"},     {0x055D, "Samsung"},
        {0x0419, "Samsung"}, {0x04F9, "Brother"}, {0x04B8, "Epson"},       {0x0519, "Star"},
        {0x1446, std::string(postageServiceMake)}, {0x0FE6, "Rongta"},
    };
    return table;
}

// matchDevice takes the first group that holds the chosen make, so a make listed in two groups
// would get just the first one's models.
const std::vector<std::vector<std::string>>& PrinterModel::makeAliasGroups() {
    static const std::vector<std::vector<std::string>> groups = {{"Intermec", "Honeywell"}};
    return groups;
}

DeviceMatch PrinterModel::matchDevice(std::optional<std::string_view> manufacturer,
                                      std::optional<std::string_view> product, std::uint16_t vendorID) {
    std::string joined;
    if (manufacturer) joined = *manufacturer;
    // The blank between the names disappears again in matchKey: "Zebra" and "GK420d" become
    // "ZEBRAGK420D". With both names missing the key is empty and the vendor ID decides alone.
    if (product) {
        if (manufacturer) joined += ' ';
        joined += *product;
    }
    const std::string deviceKey = matchKey(joined);

    std::optional<std::string> chosen = makeByName(deviceKey);
    // The vendor ID counts only when the names reveal no make; an ID without an entry, such as 0,
    // then ends in an empty match.
    if (!chosen) {
        const auto& vendors = vendorMakes();
        const auto it = vendors.find(vendorID);
        if (it == vendors.end()) return {};
        chosen = it->second;
    }
    const auto& makes = allMakes();
    // Past this check the make has at least one catalogue row, which the call to front() at the
    // end relies on.
    if (std::find(makes.begin(), makes.end(), *chosen) == makes.end()) return {};

    std::vector<std::string> group = {*chosen};
    for (const auto& g : makeAliasGroups())
        if (std::find(g.begin(), g.end(), *chosen) != g.end()) {
            group = g;
            break;
        }

    const PrinterModel* best = nullptr;
    std::int64_t bestScore = 0;
    // Rows are visited in table order, and a later row must score strictly higher to replace the
    // best one, apart from the tie rule below.
    for (const PrinterModel& candidate : all()) {
        if (std::find(group.begin(), group.end(), candidate.make) == group.end()) continue;
        const std::int64_t s = score(candidate, deviceKey);
        if (s < 1) continue;
        // On a tie the chosen make's own model beats its alias's.
        if (!best || s > bestScore || (s == bestScore && candidate.make == *chosen && best->make != *chosen)) {
            best = &candidate;
            bestScore = s;
        }
    }
    // The make comes from the winning row, not from the choice above, so a device taken for a
    // Honeywell by its vendor ID can be reported as an Intermec.
    if (best) return {best->make, best->model, true};
    return {*chosen, modelsForMake(*chosen).front(), false};
}

NamedLabelSize PrinterModel::defaultLabelSize(std::string_view make, std::string_view model) {
    const PrinterModel* row = find(make, model);
    if (!row || row->headWidth >= 4.0) return {"4 × 6 in", 10160, 15240};
    // 3.0 has an exact binary form, so the equality test is dependable. A 3.15 in head matches
    // neither condition and gets the smallest size.
    if (row->headWidth == 3.0) return {"3 × 2 in", 7620, 5080};
    return {"2 × 1 in", 5080, 2540};
}

std::optional<std::vector<NamedLabelSize>> PrinterModel::standardLabelSizes(std::string_view make) {
    const std::string upper = text::uppercased(make);
    // Tested before the Brother names, so a make text containing both gets the DYMO sizes.
    if (contains(upper, "DYMO")) {
        return std::vector<NamedLabelSize>{
            inches("Address (1⅛ × 3½ in)", 1.125, 3.5),
            inches("Large Address (1⁴⁄₁₀ × 3½ in)", 1.4, 3.5),
            inches("Return Address (¾ × 2 in)", 0.75, 2),
            inches("Shipping (2⅛ × 4 in)", 2.125, 4),
            inches("Large Shipping (2⁵⁄₁₆ × 4 in)", 2.3125, 4),
            inches("File Folder (9⁄16 × 3⁷⁄₁₆ in)", 0.5625, 3.4375),
            inches("Multipurpose (1 × 2⅛ in)", 1, 2.125),
            inches("Multipurpose (2¼ × 1¼ in)", 2.25, 1.25),
            inches("Name Badge (2¼ × 4 in)", 2.25, 4),
            inches("Square (1 × 1 in)", 1, 1),
            inches("4XL Shipping (4 × 6 in)", 4, 6),
        };
    }
    // Upper-casing keeps the hyphen, unlike matchKey, so both spellings have to be tested.
    if (contains(upper, "BROTHER") || contains(upper, "P-TOUCH") || contains(upper, "PTOUCH")) {
        return std::vector<NamedLabelSize>{
            millimetres("DK-1201 Address (29 × 90 mm)", 29, 90),
            millimetres("DK-1202 Shipping (62 × 100 mm)", 62, 100),
            millimetres("DK-1204 Multi-purpose (17 × 54 mm)", 17, 54),
            millimetres("DK-1208 Large Address (38 × 90 mm)", 38, 90),
            millimetres("DK-1209 Small Address (29 × 62 mm)", 29, 62),
            millimetres("DK-1218 Round (24 mm dia.)", 24, 24),
            millimetres("DK-1219 Round (12 mm dia.)", 12, 12),
            millimetres("DK-1241 Large Shipping (102 × 152 mm)", 102, 152),
            millimetres("DK-11240 Barcode (102 × 51 mm)", 102, 51),
        };
    }
    return std::nullopt;
}

} // namespace brevanto::printing
