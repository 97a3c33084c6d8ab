#pragma once
// SBPL, the escape-sequence language of SATO label printers.
//
// Every run of identical pages becomes one job between ESC A and ESC Z:
// darkness, speed, position, the page as one binary graphic (GH, a set bit
// prints black) and the quantity. Commands follow each other without line
// ends. The page is turned, mirrored and inverted here.
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class SBPLGenerator : public PrinterGenerator {
public:
    // No pages give an empty job; fails only for a malformed page.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run is one label with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }
};

} // namespace brevanto::printing
