#pragma once
// The raster job of Brady label printers.
//
// Every page row is sent as alternating white and black runs (a blank row as
// a one-row skip) between a label's start and end commands; the i3300 and
// continuous media get their own job header. Copies are sent in full, as the
// language has no quantity. The page is turned, mirrored and inverted here.
#include <cstdint>
#include <span>
#include <vector>

#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class BradyGenerator : public PrinterGenerator {
public:
    // Fails only for a malformed page.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Encodes each run's page once and repeats it for every copy.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;

    // The rows of a page: a blank row as ESC Z 1 0, any other as its run
    // bytes (white n as n − 1, black n as 0x80 + n − 1, 128 at most) in
    // ESC h chunks of up to 255 bytes.
    static void encodeRows(std::vector<std::uint8_t>& out, std::int64_t width, std::int64_t height,
                           std::span<const std::uint8_t> bitmap);
};

} // namespace brevanto::printing
