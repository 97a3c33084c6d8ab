#include "BrevantoPrintServer/conversion/RawLanguage.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "BrevantoPrintServer/conversion/JobDocument.h"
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

// Lines ending at LF, CR or CR LF, trimmed of blanks; empty lines dropped.
std::vector<std::string_view> programLines(std::string_view s) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = s.size();
        if (std::string_view line = trim(s.substr(start, end - start), false); !line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, then optionally "." and digits; what is left of `s` after them.
std::optional<std::string_view> afterNumber(std::string_view s, bool fraction) {
    std::size_t i = 0;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == 0) return std::nullopt;
    if (fraction && i < s.size() && s[i] == '.') {
        const std::size_t dot = ++i;
        while (i < s.size() && isDigit(s[i])) ++i;
        if (i == dot) return std::nullopt;
    }
    return s.substr(i);
}

// Numbers separated by commas (blanks around them allowed), each followed
// by one of `units` (the empty unit included when listed); at least one and
// at most `most`.
bool isNumberList(std::string_view s, std::initializer_list<std::string_view> units, std::size_t most,
                  bool fraction) {
    std::size_t count = 0;
    while (true) {
        const std::size_t comma = s.find(',');
        std::string_view piece = trim(s.substr(0, comma), false);
        auto rest = afterNumber(piece, fraction);
        if (!rest) return false;
        const std::string_view unit = trim(*rest, false);
        if (std::find(units.begin(), units.end(), unit) == units.end()) return false;
        if (++count > most) return false;
        if (comma == std::string_view::npos) return true;
        s.remove_prefix(comma + 1);
    }
}

// The line's command word (up to the first blank) and what follows it.
std::pair<std::string_view, std::string_view> command(std::string_view line) {
    const std::size_t blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) return {line, {}};
    return {line.substr(0, blank), trim(line.substr(blank), false)};
}

// Text that is a TSPL program: the label's SIZE with its numbers (inches,
// "mm" or "dot") and a PRINT of the label, as every TSPL job has.
bool readsAsTSPL(std::string_view upper) {
    bool size = false, print = false;
    for (std::string_view line : programLines(upper)) {
        const auto [word, arguments] = command(line);
        if (word == "SIZE" && isNumberList(arguments, {"", "MM", "DOT", "DOTS"}, 2, true)) size = true;
        else if (size && word == "PRINT" && (arguments.empty() || isNumberList(arguments, {""}, 2, false)))
            print = true;
    }
    return size && print;
}

// Text that is a ZPL program: a label format that ^XA opens and ^XZ closes.
bool readsAsZPL(std::string_view upper) {
    const std::size_t open = upper.find("^XA");
    return open != std::string_view::npos && upper.find("^XZ", open + 3) != std::string_view::npos;
}

// Text that is an EPL program: after the first line's N (clear the image
// buffer), a P line (print) with its label count.
bool readsAsEPL(std::string_view text) {
    const auto lines = programLines(text);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.front() == 'P' && isNumberList(line.substr(1), {""}, 2, false)) return true;
    }
    return false;
}

} // namespace

std::string_view trimWhitespaceAndNewlines(std::string_view text) { return trim(text, true); }

namespace {

// Which languages a text may be a program of, from how it begins (after its
// leading white space): ordinary documents begin with "Size", "Set " or
// "Directions" too, so a language is recognised only when the whole text
// then reads as a program of it. Only the first line counts: every opening
// is shorter than a line.
struct Openings {
    bool zpl = false;
    bool tspl = false;
    bool epl = false;
    bool any() const { return zpl || tspl || epl; }
};

Openings openings(std::string_view begun) {
    std::size_t end = begun.find_first_of("\r\n");
    // The line break too: an opening that runs into it does not hold.
    std::string_view line = begun.substr(0, end == std::string_view::npos ? begun.size() : end + 1);
    const std::string upper = text::uppercased(line);
    Openings o;
    o.zpl = startsWith(upper, "^") || startsWith(upper, "~");
    o.tspl = startsWith(upper, "SIZE") || startsWith(upper, "CLS") || startsWith(upper, "SET ") ||
             startsWith(upper, "GAP") || startsWith(upper, "DIRECTION");
    o.epl = trim(firstNonEmptyLine(begun), false) == "N";
    return o;
}

} // namespace

RawLanguageDetection detectRawLanguageInText(std::string_view documentText) {
    RawLanguageDetection out;
    const std::string_view trimmed = trimWhitespaceAndNewlines(documentText);
    if (trimmed.empty()) return out;
    out.text = std::string(trimmed);
    const Openings opens = openings(trimmed);
    if (!opens.any()) return out;
    const std::string upper = text::uppercased(trimmed);

    const bool zpl = opens.zpl &&
                     (startsWith(upper, "^XA") || (contains(upper, "^XA") && contains(upper, "^XZ"))) &&
                     readsAsZPL(upper);
    const bool tspl = opens.tspl && (contains(upper, "PRINT") || contains(upper, "BITMAP")) && readsAsTSPL(upper);
    const bool epl = opens.epl && (contains(upper, "GW") || contains(upper, "\nP1") || contains(upper, "\rP1")) &&
                     readsAsEPL(trimmed);

    if (zpl) out.language = "ZPL";
    else if (tspl) out.language = "TSPL";
    else if (epl) out.language = "EPL";
    return out;
}

namespace {

RawLanguageDetection readRawLanguage(const pdf::Document& pdf);

} // namespace

RawLanguageDetection detectRawLanguage(std::span<const std::uint8_t> document) {
    JobDocumentScope* scope = JobDocumentScope::holding(document);
    if (scope && scope->rawLanguage) return *scope->rawLanguage;
    const OpenedDocument pdf(document);
    RawLanguageDetection detection = pdf ? readRawLanguage(*pdf) : RawLanguageDetection{};
    if (scope) scope->rawLanguage = detection;
    return detection;
}

namespace {

RawLanguageDetection readRawLanguage(const pdf::Document& pdf) {
    // Pages are read one at a time: once the pages so far hold text, how the
    // whole text begins is known (a later page starts after a line break),
    // and text that begins as no program does not need the other pages.
    const int pages = pdf.pageCount();
    std::string text;
    for (int i = 0; i < pages; ++i) {
        text += pdf.pageText(i);
        if (i + 1 == pages) break;
        text += '\n';
        std::string_view begun = text;
        while (std::size_t n = leadingSpace(begun, true)) begun.remove_prefix(n);
        if (!begun.empty() && !openings(begun).any()) return {};
    }
    return detectRawLanguageInText(text);
}

} // namespace

} // namespace brevanto::server
