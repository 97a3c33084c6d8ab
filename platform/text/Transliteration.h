#pragma once
// Script conversion and character-class filters for names that must become
// plain identifiers (host labels, file-name stems). All texts are UTF-8.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::text {

// The text in Latin script ("Any-Latin": "東京" → "dōng jīng", "Москва" →
// "Moskva"); Latin text comes back unchanged. None when the transform is not
// available or gives nothing.
std::optional<std::string> latinTransliteration(std::string_view utf8);

// The text in plain ASCII ("Any-Latin; Latin-ASCII": "Étiquettes" →
// "Etiquettes", "ラベル" → "raberu"). Characters with no ASCII form stay as
// they are. None when the transform is not available or gives nothing.
std::optional<std::string> asciiTransliteration(std::string_view utf8);

// The text without combining marks ("Café" → "Cafe"), recomposed. None when
// nothing is left or the transform is not available.
std::optional<std::string> strippingCombiningMarks(std::string_view utf8);

// Letters, marks and digits of any script (general categories L, M and N).
bool isAlphanumeric(char32_t codePoint);

// The text with every code point removed that is not alphanumeric and not one
// of `alsoKeep` (ASCII only). Invalid bytes are removed too.
std::string keepingAlphanumerics(std::string_view utf8, std::string_view alsoKeep = {});

// The maximal runs of letters and numbers (general categories L and N; a
// combining mark continues the run it follows), in order. Everything else
// separates runs; empty runs are dropped. "Matte_Paper C4000 (300)" →
// "Matte", "Paper", "C4000", "300".
std::vector<std::string> alphanumericTokens(std::string_view utf8);

} // namespace brevanto::text
