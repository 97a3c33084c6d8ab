#pragma once
// DPL for Datamax-O'Neil (Honeywell) label printers.
//
// Every run of identical pages stores the page as a PCX image in memory
// module D and prints it from a one-field label format with the run's
// quantity, centred across the print head (the head width of the printer's
// model in the catalogue) and shifted by the offsets. The page is turned,
// mirrored and inverted here. Stored images are left in the module; the next
// job's images of the same name replace them.
#include <string>

#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class DPLGenerator : public PrinterGenerator {
public:
    // Command lines end in a lone CR. No pages give only SOH D. Fails for a
    // malformed page, a page too large for a PCX image, or offsets whose
    // positions do not fit DPL's four-digit fields.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run is one label with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }

    // The print speed letter: empty below 1, then A, C, E, G, I for 1 to 5
    // and K for 6 and more.
    static std::string speedLetter(const PrinterOptions& options);
    // The head width in inches of the options' make and model in the
    // catalogue; the make's first model stands in for an unknown model, and
    // 4 inches for an unknown make.
    static double headWidth(const PrinterOptions& options);
};

} // namespace brevanto::printing
