#pragma once
// The constants that make this build the colour edition. Compiled into the
// server, the app and the helper alike, so all three agree on them.
#include <array>
#include <string>
#include <string_view>

namespace brevanto::model::Edition {

inline constexpr std::string_view displayName = "Brevanto Print Colour";
inline constexpr std::string_view folderName = "BrevantoPrintColour";
inline constexpr int ippPort = 8632;
inline constexpr std::string_view identifierSuffix = ".colour";
// Compared with a printer model's languages exactly as written.
inline constexpr std::array<std::string_view, 2> supportedLanguages = {"ESC/Label", "ESC/P Colour"};
inline constexpr const auto& printerLanguages = supportedLanguages;
inline constexpr std::string_view urlScheme = "brevantoprintcolour";
inline constexpr std::string_view serverIdentifier = "com.brevanto.print.server.colour";
inline constexpr std::string_view helperIdentifier = "com.brevanto.print.helper.colour";

// Puts the edition's name into a text that carries only the base name:
// every "Brevanto Print" followed neither by an ASCII letter nor by
// " Colour" becomes displayName. Case-sensitive; the rest is unchanged.
// Here in the header so that the translator and the helper, which link
// nothing of this library, brand their texts by the same rule.
inline std::string brand(std::string_view text) {
    constexpr std::string_view base = "Brevanto Print";
    constexpr std::string_view edition = " Colour";
    auto isASCIILetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t hit = text.find(base, pos);
        if (hit == std::string_view::npos) break;
        std::string_view after = text.substr(hit + base.size());
        bool standsAlone = !(after.size() > 0 && isASCIILetter(after[0])) && !after.starts_with(edition);
        out.append(text.substr(pos, hit - pos));
        out.append(standsAlone ? displayName : base);
        pos = hit + base.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace brevanto::model::Edition
