#pragma once
// What a printer shows of itself to driverless clients besides its IPP
// attributes: its media sizes and their self-describing PWG names, the Apple
// Raster capability keywords, and the Bonjour TXT record.
//
// Sizes are integers in hundredths of a millimetre, as the configuration
// stores them.
#include "shared-model/PrinterConfig.h"
#include "shared-model/PrinterConfigDocument.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevanto::ipp {

struct AirPrint {
    struct Media {
        std::int64_t width = 0;
        std::int64_t height = 0;
        bool operator==(const Media&) const = default;
    };

    // The URF keywords in order; "SRGB24" is the colour entry.
    static const std::vector<std::string>& urfCapabilities();

    // Width and height in points (1/72 inch), rounded half away from zero.
    static std::pair<std::int64_t, std::int64_t> mediaPoints(std::int64_t width, std::int64_t height);
    // "210" for whole millimetres, else two decimals ("101.60").
    static std::string millimetreText(std::int64_t hundredths);
    // "om_w288h432_101.60x152.40mm" for 4 x 6 inch.
    static std::string pwgMediaName(std::int64_t width, std::int64_t height);

    // The printer's media, never empty: page layouts installed as a printer,
    // then its sizes, then page layouts installed as sizes (positive and
    // distinct only); else A4 and Letter for a PDF printer, 4 x 6 inch for
    // any other.
    static std::vector<Media> supportedMedia(const model::PrinterConfig& printer);

    struct AdvertisedPrinter {
        model::PrinterConfig printer;
        bool airPrint = false;
    };
    // The shared printers, in document order, when Bonjour sharing is on.
    static std::vector<AdvertisedPrinter> advertisedPrinters(const model::PrinterConfigDocument& document);

    using TXTRecord = std::vector<std::pair<std::string, std::string>>;
    // The 14 key/value pairs of the printer's Bonjour TXT record, in order.
    // `noteFallback` stands in for an empty location.
    static TXTRecord bonjourTXTRecord(const model::PrinterConfig& printer, std::string_view noteFallback,
                                      bool colour);
};

} // namespace brevanto::ipp
