#pragma once
// Colour pages for a colour printer's generator. The colour management of
// the pages (the printer's ICC profile and intent, spot colours, generator
// adjustments) plugs in here; until it does, pages go to the colour generator
// unconverted, as they do for a printer without a profile.
#include <expected>
#include <vector>

#include "BrevantoPrintServer/conversion/ConversionError.h"
#include "BrevantoPrintServer/conversion/PDFRasterizer.h"
#include "BrevantoPrinting/core/PrintImage.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

// The "sharpEdges" setting of the printer's colour quality; false when the
// text does not decode.
bool colourSharpEdges(const model::PrinterConfig& printer);

// Each page encoded as a colour page; fails with imageEncodingFailed when a
// page cannot be encoded.
std::expected<std::vector<printing::ColourImage>, ConversionError> prepareColourPages(
    const PageImages& pages, const model::PrinterConfig& printer);

} // namespace brevanto::server
