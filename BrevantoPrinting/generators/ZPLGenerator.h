#pragma once
// ZPL II for Zebra and ZPL-compatible label printers; also what every
// language name the factory does not know prints as.
//
// Each page goes out as one uncompressed ASCII-hex graphic field, exactly as
// the dithering made it: orientation, mirror and inversion are left to the
// printer's own ^PO, ^PM and ^LR commands. Identical neighbouring pages become
// one label format with a print quantity (or, when cutting every N labels,
// one format per label so the cut can be placed).
#include <string>

#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class ZPLImageEncoder : public PrinterImageEncoder {
public:
    // "^GFA,<total>,<total>,<bytes per row>,<hex>" with two upper-case hex
    // digits per byte. Refuses a page whose bitmap is not height × bytes per
    // row long.
    std::expected<std::string, GeneratorError> encode(const PrintImage& page) const override;

    // The same field for a page already known to be well-formed.
    static std::string graphicField(const PrintImage& page);
};

class ZPLGenerator : public PrinterGenerator {
public:
    // Lines end in a single line feed. Fails only for a malformed page, and
    // then returns no bytes.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // A run is one label format with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }
    // Each run is written as soon as the next page differs from it.
    std::unique_ptr<JobBuilder> buildJob(const PrinterOptions& options, std::size_t bitmapBytes,
                                         std::size_t pages) const override;
};

} // namespace brevanto::printing
