#pragma once
// Recognises PDFs whose text is really a label program: ZPL, TSPL or EPL
// typed into a document and printed from an application.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevanto::server {

struct RawLanguageDetection {
    std::optional<std::string> language; // "ZPL", "TSPL", "EPL" or none
    std::string text;                    // the document's text, trimmed of white space and newlines
                                         // (empty when a page before the last showed it is no program)
};

// Never fails: bytes that are no PDF, or a PDF without text, give no language.
RawLanguageDetection detectRawLanguage(std::span<const std::uint8_t> document);

// The recognition on a text already taken from a document.
RawLanguageDetection detectRawLanguageInText(std::string_view documentText);

// White space and newlines (Unicode's, not only ASCII's) removed from both ends.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

} // namespace brevanto::server
