/*
 * Turns a printer's stored configuration into what clients see of it: paper sizes, a text name for
 * a size, and the key/value pairs announced over Bonjour. The functions work from their arguments
 * and keep no state beyond one constant keyword list, so calls may come in any order. pwgMediaName
 * joins the points of mediaPoints with the text of millimetreText, and bonjourTXTRecord filters
 * the list of urfCapabilities.
 */
#include "BrevantoPrintServer/ipp/AirPrint.h"

#include "platform/text/Numbers.h"

#include <algorithm>

namespace brevanto::ipp {
namespace {

// v * 72 / 2540 rounded to the nearest integer, halves away from zero,
// computed exactly in integers.
// (128-bit so that no stored number can overflow it.)
std::int64_t toPoints(std::int64_t v) {
    const __int128 wide = v;
    const __int128 scaled = (wide < 0 ? -wide : wide) * 72;
    // Adding half the divisor before the truncating division rounds to nearest, which works
    // because the sign was taken off first. 21000 gives 1512000 + 1270 = 1513270, and divided by
    // 2540 that is 595; 10160 gives 288.
    const auto rounded = static_cast<std::int64_t>((scaled + 1270) / 2540);
    return v < 0 ? -rounded : rounded;
}

} // namespace

const std::vector<std::string>& AirPrint::urfCapabilities() {
    static const std::vector<std::string> keywords{"V1.4", "W8", "SRGB24", "CP99", "PQ4",
                                                   "RS300", "MT1", "IS1", "DM1"};
    return keywords;
}

std::pair<std::int64_t, std::int64_t> AirPrint::mediaPoints(std::int64_t width, std::int64_t height) {
    return {toPoints(width), toPoints(height)};
}

std::string AirPrint::millimetreText(std::int64_t hundredths) {
    const bool negative = hundredths < 0;
    // Negating in unsigned arithmetic also covers the smallest 64-bit value, whose positive
    // counterpart does not fit a signed one.
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - static_cast<std::uint64_t>(hundredths)
                                             : static_cast<std::uint64_t>(hundredths);
    std::string out = negative ? "-" : "";
    out += numbers::toString(magnitude / 100);
    // 21590 leaves 90 and ends in ".90"; 10105 leaves 5 and ends in ".05", since both digits are
    // written. 21000 leaves 0 and stays "210".
    if (magnitude % 100 != 0) {
        const auto cents = static_cast<unsigned>(magnitude % 100);
        out += '.';
        out += static_cast<char>('0' + cents / 10);
        out += static_cast<char>('0' + cents % 10);
    }
    return out;
}

std::string AirPrint::pwgMediaName(std::int64_t width, std::int64_t height) {
    const auto [pw, ph] = mediaPoints(width, height);
    return "om_w" + numbers::toString(pw) + "h" + numbers::toString(ph) + "_" + millimetreText(width) + "x" +
           millimetreText(height) + "mm";
}

std::vector<AirPrint::Media> AirPrint::supportedMedia(const model::PrinterConfig& printer) {
    std::vector<Media> media;
    auto add = [&](std::int64_t w, std::int64_t h) {
        const Media m{w, h};
        // Both sides must match for a size to count as a duplicate, so 10160 x 15240 and 15240 x
        // 10160 are both kept. The first occurrence fixes the position in the list.
        if (w > 0 && h > 0 && std::find(media.begin(), media.end(), m) == media.end()) media.push_back(m);
    };
    for (const auto& g : printer.extractionGroups)
        if (g.installMode == "printer" && !g.regions.empty()) add(g.pageWidth, g.pageHeight);
    for (const auto& size : printer.sizes) add(size.width, size.height);
    for (const auto& g : printer.extractionGroups)
        if (g.installMode == "sizes" && !g.regions.empty()) add(g.pageWidth, g.pageHeight);
    if (media.empty()) {
        if (printer.connectionType == "PDF") {
            media.push_back({21000, 29700});
            media.push_back({21590, 27940});
        } else {
            media.push_back({10160, 15240});
        }
    }
    return media;
}

std::vector<AirPrint::AdvertisedPrinter> AirPrint::advertisedPrinters(const model::PrinterConfigDocument& document) {
    std::vector<AdvertisedPrinter> out;
    if (!document.bonjourSharingEnabled) return out;
    // The document's AirPrint switch can only turn a printer's own flag off. A shared printer
    // without AirPrint is still listed, with false.
    for (const auto& p : document.printers)
        if (p.shared) out.push_back({p, p.airPrint && document.airPrintEnabled});
    return out;
}

AirPrint::TXTRecord AirPrint::bonjourTXTRecord(const model::PrinterConfig& printer, std::string_view noteFallback,
                                               bool colour) {
    std::string urf;
    for (const auto& k : urfCapabilities()) {
        if (!colour && k == "SRGB24") continue;
        if (!urf.empty()) urf += ',';
        urf += k;
    }
    // Only this copy is lower-cased. "rp" keeps the id as stored, because
    // IPPHandler::targetPrinterIn compares the last path piece with it letter for letter.
    std::string uuid = printer.id;
    for (char& c : uuid)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return {
        {"txtvers", "1"},
        {"qtotal", "1"},
        {"rp", "ipp/print/" + printer.id},
        {"ty", printer.name},
        {"product", "(" + printer.name + ")"},
        {"note", printer.location.empty() ? std::string(noteFallback) : printer.location},
        {"UUID", uuid},
        {"pdl", "application/pdf,image/urf"},
        {"URF", urf},
        {"Color", colour ? "T" : "F"},
        {"Duplex", "F"},
        {"Copies", "T"},
        {"priority", "0"},
        {"kind", "document,label"},
    };
}

} // namespace brevanto::ipp
