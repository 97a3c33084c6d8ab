/*
 * Derives the print settings from a stored printer and converts the printer to and from JSON. The
 * header only forward-declares the two option types, so their full definitions are included here.
 * Both option builders start from a default object and overwrite the fields listed.
 */
#include "shared-model/PrinterConfig.h"

#include "BrevantoPrinting/core/PrinterOptions.h"
#include "BrevantoPrinting/core/ProcessingOptions.h"

namespace brevanto::model {

std::int64_t PrinterConfig::dpiX() const { return resolution.empty() ? 203 : resolution[0]; }

std::int64_t PrinterConfig::dpiY() const {
    if (resolution.empty()) return 203;
    // {203, 300} gives 300 and {300} gives 300 for both axes; entries past the second are ignored.
    return resolution.size() >= 2 ? resolution[1] : resolution[0];
}

// ditherParam goes to threshold; the barcode threshold travels separately with its own automatic
// switch.
printing::ProcessingOptions PrinterConfig::makeProcessingOptions() const {
    printing::ProcessingOptions o;
    o.ditherType = ditherType;
    o.threshold = ditherParam;
    o.barcodeAutoThreshold = barcodeAutoThreshold;
    o.barcodeThreshold = barcodeThreshold;
    return o;
}

// Fields not assigned here keep the defaults of PrinterOptions, so a new setting reaches the
// generators only once it is copied here too. Resolution is passed as stored, without the 203
// fallback of dpiX and dpiY.
printing::PrinterOptions PrinterConfig::makeJobSettings() const {
    printing::PrinterOptions o;
    o.language = language;
    o.make = make;
    o.model = model;
    o.resolution = resolution;
    o.orientation = orientation;
    o.head = head;
    o.usePrinterSettings = usePrinterSettings;
    o.ribbon = ribbon;
    o.gap = gap;
    o.gapOffset = gapOffset;
    o.density = density;
    o.speed = speed;
    o.offsetX = offsetX;
    o.offsetY = offsetY;
    o.edgeSensing = edgeSensing;
    o.operationMode = operationMode;
    o.cutterMode = cutterMode;
    o.cutterInterval = cutterInterval;
    o.feedDistance = feedDistance;
    o.backfeedMode = backfeedMode;
    o.pauseBetweenLabels = pauseBetweenLabels;
    o.mirror = mirror;
    o.invert = invert;
    return o;
}

std::optional<PrinterConfig> PrinterConfig::fromJSON(const Json& v) { return coding::decodeTolerant<PrinterConfig>(v); }
Json PrinterConfig::toJSON() const { return coding::encodeRecord(*this); }
std::size_t PrinterConfig::hash() const { return coding::hashRecord(*this); }

} // namespace brevanto::model
