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

// While one lives on a thread, detectRawLanguage() there takes the text of
// its document once: a job's printed look and its conversion both ask about
// the job's document, and its text is the dearer half of either. The
// document is known by where it lies, so it must not change while the scope
// lives; other documents are read as ever.
class RawLanguageScope {
public:
    explicit RawLanguageScope(std::span<const std::uint8_t> document);
    ~RawLanguageScope();
    RawLanguageScope(const RawLanguageScope&) = delete;
    RawLanguageScope& operator=(const RawLanguageScope&) = delete;

private:
    friend RawLanguageDetection detectRawLanguage(std::span<const std::uint8_t> document);
    // The answer for `document` when a scope on this thread holds it and
    // has been asked already; nullptr otherwise.
    static const RawLanguageDetection* knownFor(std::span<const std::uint8_t> document);
    static void remember(std::span<const std::uint8_t> document, const RawLanguageDetection& detection);

    std::span<const std::uint8_t> document_;
    std::optional<RawLanguageDetection> known_;
    RawLanguageScope* outer_;
};

// The recognition on a text already taken from a document.
RawLanguageDetection detectRawLanguageInText(std::string_view documentText);

// White space and newlines (Unicode's, not only ASCII's) removed from both ends.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

} // namespace brevanto::server
