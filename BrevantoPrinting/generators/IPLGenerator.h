#pragma once
// IPL, the command language of older Intermec label printers.
//
// Commands are framed by STX and ETX. Every run of identical pages sets
// darkness and label size, defines the page (turned a quarter clockwise, as
// IPL draws graphics along the feed) as graphic 0 in IPL's 7-dots-a-byte
// encoding, prints it with the run's quantity and clears the formats again.
// The page is turned, mirrored and inverted here.
#include <cstdint>
#include <vector>

#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class IPLGenerator : public PrinterGenerator {
public:
    // No pages give the 64 leading NUL bytes alone. Fails for a malformed page
    // or one too wide for IPL's graphic positions (above 8,191 dots).
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run is one graphic printed with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }

    // A graphic position: below 128 one byte 0x80 + v, up to 8190 two bytes
    // 0x40 + v / 128 and 0x80 + v % 128, above that 7F FF; negative as 0.
    static void appendNumber(std::vector<std::uint8_t>& out, std::int64_t v);
};

} // namespace brevanto::printing
