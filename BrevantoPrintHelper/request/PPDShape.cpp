#include "BrevantoPrintHelper/request/PPDShape.h"

#include <algorithm>
#include <iterator>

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

std::size_t quotes(std::string_view line) { return static_cast<std::size_t>(std::count(line.begin(), line.end(), '"')); }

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
            if (quotes(line) % 2 == 1) inValue = false;
            continue;
        }
        if (line.empty() || line.starts_with("*%")) continue;
        if (!line.starts_with("*")) return false;
        const std::size_t keyEnd = line.find_first_of(" :", 1);
        const std::string_view keyword = line.substr(1, keyEnd == std::string_view::npos ? std::string_view::npos : keyEnd - 1);
        if (!isKnownKeyword(keyword)) return false;
        if (keyword == "cupsFilter2") {
            if (line != passThroughFilterLine || ++filterLines > 1) return false;
            continue;
        }
        if (keyword == "End") {
            if (line != "*End") return false;
            continue;
        }
        if (line.find(':') == std::string_view::npos) return false;
        if (quotes(line) % 2 == 1) inValue = true;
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
