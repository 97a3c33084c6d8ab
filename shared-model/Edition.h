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
std::string brand(std::string_view text);

} // namespace brevanto::model::Edition
