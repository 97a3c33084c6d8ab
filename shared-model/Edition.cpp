/*
 * Rewrites a text in one pass from left to right, copying the stretches between hits unchanged and
 * choosing at each hit between base and full name.
 */
#include "shared-model/Edition.h"

namespace brevanto::model::Edition {

namespace {
bool isASCIILetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
} // namespace

std::string brand(std::string_view text) {
    static constexpr std::string_view base = "Brevanto Print";
    static constexpr std::string_view edition = " Colour";
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t hit = text.find(base, pos);
        if (hit == std::string_view::npos) break;
        std::string_view after = text.substr(hit + base.size());
        // Rules out names already complete or part of a longer word: "Brevanto Print." gains "
        // Colour", while "Brevanto Printer" stays.
        bool standsAlone = !(after.size() > 0 && isASCIILetter(after[0])) && !after.starts_with(edition);
        out.append(text.substr(pos, hit - pos));
        out.append(standsAlone ? displayName : base);
        pos = hit + base.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace brevanto::model::Edition
