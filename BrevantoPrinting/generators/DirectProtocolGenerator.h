#pragma once
// Direct Protocol for Intermec and Honeywell printers.
//
// The job sets contrast, speed, paper type and media type with SETUP lines;
// every run of identical pages then sets the media size, loads the page as a
// PCX image and prints it at the offsets as many times as the run repeats.
// The page is turned, mirrored and inverted here.
#include <string>
#include <string_view>

#include "BrevantoPrinting/core/CommandBytes.h"
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class DirectProtocolGenerator : public PrinterGenerator {
public:
    // Lines end in a lone CR. No pages give only the SETUP lines. Fails for a
    // malformed page, one too large for a PCX image, or a speed whose value
    // in millimetres per second cannot be written.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run is one image printed with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }

    // The text and a CR.
    static void appendLine(CommandBytes& out, std::string_view text);

    // The contrast Intermec's printers take for a darkness of -10 … 10 (values
    // outside count as the nearest end): even steps of 2 %, towards zero, so
    // 7 is "+6%", -7 "-6%", -1 "+0%" and 15 "+10%". Fingerprint uses it too.
    static std::string contrast(std::int64_t density);
};

} // namespace brevanto::printing
