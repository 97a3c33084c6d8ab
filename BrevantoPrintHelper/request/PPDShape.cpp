#include "BrevantoPrintHelper/request/PPDShape.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "BrevantoPrintHelper/request/HelperInstallRequest.h"
#include "platform/text/Unicode.h"

namespace brevanto::helper {

namespace {

// Every keyword the generator writes. Nothing here makes the print service
// run a program or send device commands.
constexpr std::string_view keywords[] = {
    "PPD-Adobe", "FormatVersion", "FileVersion", "LanguageVersion", "LanguageEncoding", "PCFileName",
    "Manufacturer", "Product", "cupsVersion", "cupsManualCopies", "cupsModelNumber", "cupsFilter2",
    "ModelName", "ShortNickName", "NickName", "APPrinterIconPath", "PSVersion", "LanguageLevel",
    "ColorDevice", "DefaultColorSpace", "FileSystem", "Throughput", "LandscapeOrientation", "TTRasterizer",
    "DefaultResolution", "OpenUI", "OrderDependency", "DefaultColorModel", "ColorModel", "CloseUI",
    "HWMargins", "VariablePaperSize", "MinSize", "MaxSize", "MaxMediaWidth", "MaxMediaHeight",
    "NonUIOrderDependency", "CustomPageSize", "End", "ParamCustomPageSize", "DefaultPageSize", "PageSize",
    "DefaultPageRegion", "PageRegion", "DefaultImageableArea", "ImageableArea", "DefaultPaperDimension",
    "PaperDimension"};

bool isKnownKeyword(std::string_view k) { return std::find(std::begin(keywords), std::end(keywords), k) != std::end(keywords); }

// A main or option keyword: printable ASCII without blanks, ":", "/" or a
// quote, as the PPD grammar has them.
bool isKeywordText(std::string_view k) {
    if (k.empty() || k.size() > 40) return false;
    return std::all_of(k.begin(), k.end(), [](char c) {
        return c > 0x20 && c < 0x7F && c != ':' && c != '/' && c != '"';
    });
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmedBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// One statement's first line: "*Keyword[ Option[/Translation]]: Value",
// split as the print service's reader splits it. The translation string may
// hold any character but ":" (a size named 4" Tape has a quote there); the
// value is either quoted, and then may go on over the following lines, or
// plain text without a quote.
struct Statement {
    std::string_view keyword;
    bool valueOpen = false; // a quoted value not closed on this line
};

std::optional<Statement> statement(std::string_view line) {
    Statement s;
    std::size_t i = 1;
    while (i < line.size() && !isBlank(line[i]) && line[i] != ':' && line[i] != '/') ++i;
    s.keyword = line.substr(1, i - 1);
    if (!isKeywordText(s.keyword)) return std::nullopt;
    std::string_view rest = line.substr(i);
    if (!rest.empty() && isBlank(rest.front())) {
        rest = trimmedBlanks(rest);
        const std::size_t optionEnd = rest.find_first_of(":/");
        if (optionEnd == std::string_view::npos) return std::nullopt;
        if (!isKeywordText(trimmedBlanks(rest.substr(0, optionEnd)))) return std::nullopt;
        rest = rest.substr(optionEnd);
        if (rest.front() == '/') {
            const std::size_t colon = rest.find(':');
            if (colon == std::string_view::npos) return std::nullopt;
            rest = rest.substr(colon);
        }
    } else if (!rest.empty() && rest.front() == '/') {
        return std::nullopt; // a translation needs an option keyword
    }
    if (rest.empty() || rest.front() != ':') return std::nullopt;
    const std::string_view value = trimmedBlanks(rest.substr(1));
    if (value.empty()) return std::nullopt;
    if (value.front() == '"') {
        const std::size_t close = value.find('"', 1);
        if (close == std::string_view::npos) s.valueOpen = true;
        else if (close != value.size() - 1) return std::nullopt; // nothing after the closing quote
    } else if (value.find('"') != std::string_view::npos) {
        return std::nullopt;
    }
    return s;
}

} // namespace

bool isAcceptedPPD(std::string_view text) {
    if (text.size() > maxPPDBytes) return false;
    auto scalars = text::unicodeScalars(text);
    if (!scalars) return false;
    for (char32_t c : *scalars)
        if (c > 0xFF || (c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F)) return false;
    if (!text.starts_with("*PPD-Adobe: \"4.3\"\n")) return false;

    bool inValue = false; // inside a quoted value that spans lines
    int filterLines = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) return false; // every line ends with LF
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (inValue) {
            // A keyword inside a value would be read as one by a lenient parser.
            if (line.starts_with("*")) return false;
            const std::size_t close = line.find('"');
            if (close == std::string_view::npos) continue;
            if (!trimmedBlanks(line.substr(close + 1)).empty()) return false;
            inValue = false;
            continue;
        }
        if (line.empty() || line.starts_with("*%")) continue;
        if (!line.starts_with("*")) return false;
        if (line == "*End") continue;
        const auto parsed = statement(line);
        if (!parsed || !isKnownKeyword(parsed->keyword) || parsed->keyword == "End") return false;
        if (parsed->keyword == "cupsFilter2") {
            if (line != passThroughFilterLine || ++filterLines > 1) return false;
            continue;
        }
        inValue = parsed->valueOpen;
    }
    return !inValue;
}

std::string ppdFileBytes(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    auto scalars = text::unicodeScalars(utf8);
    if (!scalars) scalars = text::unicodeScalars(text::validUTF8(utf8));
    for (char32_t c : *scalars) out += c <= 0xFF ? static_cast<char>(c) : '?';
    return out;
}

} // namespace brevanto::helper
