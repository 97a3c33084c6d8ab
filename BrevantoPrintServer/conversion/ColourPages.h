#pragma once
// The colour path of a conversion: the printer's ICC profile (a file named in
// its settings, or "auto" for the installed Epson profile that fits its model
// and media), applied by the server to every page when it is an RGB profile,
// handed to the ESC/P2 raster generator for its ink separation when it is a
// CMYK one; the spot-colour list; and the generator rebuilt with the
// printer's colour quality. The files are read anew for every job.
#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "BrevantoPrintServer/conversion/ConversionError.h"
#include "BrevantoPrintServer/conversion/PDFRasterizer.h"
#include "BrevantoPrinting/colour/ColourQuality.h"
#include "BrevantoPrinting/core/PrintImage.h"
#include "BrevantoPrinting/core/PrinterGenerator.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

// A spot-colour list of this many bytes or more is refused.
inline constexpr std::uintmax_t spotColourListLimit = 2'000'000;

struct ColourPages {
    std::vector<printing::ColourImage> pages;
    // The generator rebuilt for the printer's profile and quality; null when
    // the one given stays (a colour generator this path knows nothing of).
    std::shared_ptr<const printing::ColourPrinterGenerator> rebuilt;

    const printing::ColourPrinterGenerator& generator(const printing::ColourPrinterGenerator& given) const {
        return rebuilt ? *rebuilt : given;
    }
};

// The pages (rasterised in sRGB, cut into labels where the printer has an
// extraction group) as the colour pages to print, and the generator to print
// them with. Each bitmap is let go as soon as its page is encoded. Fails with
// a ColourProfileError for a profile or spot-colour list that cannot be
// used, and with imageEncodingFailed for a page that cannot be encoded.
std::expected<ColourPages, ConversionError> prepareColourPages(const printing::ColourPrinterGenerator& generator,
                                                               const model::PrinterConfig& printer,
                                                               const printing::ColourQuality& quality,
                                                               PageImages pages);

} // namespace brevanto::server
