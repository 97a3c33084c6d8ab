#include "BrevantoPrintServer/conversion/RawLanguage.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/text/Unicode.h"

namespace brevanto::server {

namespace {

// Length of the white-space character at the start of `s`, 0 when there is none.
std::size_t leadingSpace(std::string_view s, bool newlines) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || c == '\t') return 1;
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return newlines ? 1 : 0;
    if (s.size() >= 2 && c == 0xC2) {
        const auto d = static_cast<unsigned char>(s[1]);
        if (d == 0xA0) return 2;                      // no-break space
        if (d == 0x85) return newlines ? 2 : 0;       // next line
    }
    if (s.size() >= 3) {
        const auto d = static_cast<unsigned char>(s[1]), e = static_cast<unsigned char>(s[2]);
        if (c == 0xE1 && d == 0x9A && e == 0x80) return 3;                 // ogham space
        if (c == 0xE2 && d == 0x80 && e <= 0x8A) return 3;                 // en quad … hair space
        if (c == 0xE2 && d == 0x80 && (e == 0xA8 || e == 0xA9)) return newlines ? 3 : 0; // line/paragraph separator
        if (c == 0xE2 && d == 0x80 && e == 0xAF) return 3;                 // narrow no-break space
        if (c == 0xE2 && d == 0x81 && e == 0x9F) return 3;                 // medium mathematical space
        if (c == 0xE3 && d == 0x80 && e == 0x80) return 3;                 // ideographic space
    }
    return 0;
}

std::size_t trailingSpace(std::string_view s, bool newlines) {
    for (std::size_t len : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        if (s.size() < len) break;
        // Only accept a match that starts a UTF-8 sequence of exactly that length.
        std::string_view tail = s.substr(s.size() - len);
        if (leadingSpace(tail, newlines) == len) return len;
    }
    return 0;
}

std::string_view trim(std::string_view s, bool newlines) {
    while (std::size_t n = leadingSpace(s, newlines)) s.remove_prefix(n);
    while (std::size_t n = trailingSpace(s, newlines)) s.remove_suffix(n);
    return s;
}

// The first line that is not empty; lines end at LF, CR or CR LF.
std::string_view firstNonEmptyLine(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = s.size();
        if (end > start) return s.substr(start, end - start);
        start = end + 1;
    }
    return {};
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

} // namespace

std::string_view trimWhitespaceAndNewlines(std::string_view text) { return trim(text, true); }

RawLanguageDetection detectRawLanguageInText(std::string_view documentText) {
    RawLanguageDetection out;
    const std::string_view trimmed = trimWhitespaceAndNewlines(documentText);
    if (trimmed.empty()) return out;
    out.text = std::string(trimmed);
    const std::string upper = text::uppercased(trimmed);
    const std::string_view first = trim(firstNonEmptyLine(trimmed), false);

    const bool zpl = startsWith(upper, "^XA") ||
                     ((startsWith(upper, "^") || startsWith(upper, "~")) && contains(upper, "^XA") &&
                      contains(upper, "^XZ"));
    const bool tspl = (startsWith(upper, "SIZE") || startsWith(upper, "CLS") || startsWith(upper, "SET ") ||
                       startsWith(upper, "GAP") || startsWith(upper, "DIRECTION")) &&
                      (contains(upper, "PRINT") || contains(upper, "BITMAP"));
    const bool epl = first == "N" && (contains(upper, "GW") || contains(upper, "\nP1") || contains(upper, "\rP1"));

    if (zpl) out.language = "ZPL";
    else if (tspl) out.language = "TSPL";
    else if (epl) out.language = "EPL";
    return out;
}

RawLanguageDetection detectRawLanguage(std::span<const std::uint8_t> document) {
    auto pdf = pdf::Document::open(document);
    if (!pdf) return {};
    return detectRawLanguageInText(pdf->text());
}

} // namespace brevanto::server
