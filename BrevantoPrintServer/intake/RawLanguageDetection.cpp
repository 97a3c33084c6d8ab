/*
 * Names the command language of a raw label file and turns its bytes into text the interpreters
 * can read. The extension is asked first; its answer "AUTO" sends the caller on to the content
 * test, which looks at how the text begins. The functions share no state, and an empty result
 * means that nothing matched, not that something failed.
 */
#include "BrevantoPrintServer/intake/RawLanguageDetection.h"

#include "BrevantoPrintServer/conversion/RawLanguage.h"
#include "BrevantoPrintServer/conversion/SplitLines.h"
#include "BrevantoPrintServer/delivery/Utf8.h"
#include "platform/text/Unicode.h"

namespace brevanto::server {

std::optional<std::string> rawLanguageForExtension(std::string_view extension) {
    if (extension == "zpl") return "ZPL";
    if (extension == "epl" || extension == "epl2") return "EPL";
    if (extension == "tspl" || extension == "tsc" || extension == "tspl2") return "TSPL";
    if (extension == "prn" || extension == "txt") return "AUTO";
    return std::nullopt;
}

std::optional<std::string> rawLanguageForContent(std::string_view text) {
    const std::string upper = text::uppercased(trimWhitespaceAndNewlines(text));
    const std::string_view u = upper;
    if (u.starts_with("^XA")) return "ZPL";
    if (u.starts_with("^") && u.find("^XZ") != std::string_view::npos) return "ZPL";
    if (u.starts_with("SIZE") || u.starts_with("CLS") || u.starts_with("GAP")) return "TSPL";

    const auto lines = splitLines(text);
    std::string_view first = lines.empty() ? std::string_view() : lines.front();
    while (!first.empty() && (first.front() == ' ' || first.front() == '\t')) first.remove_prefix(1);
    while (!first.empty() && (first.back() == ' ' || first.back() == '\t')) first.remove_suffix(1);
    // The whole line must be "N": a prefix test would take any text beginning with that letter,
    // such as "Notes", for EPL.
    if (first == "N") return "EPL";
    return std::nullopt;
}

std::string rawFileText(std::string_view bytes) {
    if (utf8::isValid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            // Latin-1 values equal the Unicode code points, so two bytes are enough: 0xFC gives
            // 0xC3 (0xC0 | 3), then 0xBC (0x80 | 0x3C).
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

} // namespace brevanto::server
