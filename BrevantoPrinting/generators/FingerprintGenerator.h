#pragma once
// Fingerprint, the line command language of Intermec and Honeywell printers.
//
// A fixed preamble sets the input modes and the error texts; every run of
// identical pages then writes the media setup into a temporary setup file
// that the printer loads and deletes, sets label handling, and prints the
// page as one run-length encoded image from the printer's buffer with the
// run's quantity. The page is turned, mirrored and inverted here.
#include <cstdint>
#include <span>
#include <vector>

#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class FingerprintGenerator : public PrinterGenerator {
public:
    // Lines end in CR LF. No pages give only the preamble. Fails for a
    // malformed page, one wider or higher than the image header's 16-bit
    // fields, or a speed or offset too large to write.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run is one image printed with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }

    // The image rows without the 6-byte header: each row FF, its run lengths
    // (white first and last, none above 127) and FF.
    static void encodeRows(std::vector<std::uint8_t>& out, std::int64_t width, std::int64_t height,
                           std::span<const std::uint8_t> bitmap);
};

} // namespace brevanto::printing
