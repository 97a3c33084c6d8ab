#pragma once
// SLCS, the line command language of Bixolon label printers.
//
// Every run of identical pages becomes one small job: reset, label width and
// length in dots, density, speed, the page as one binary graphic (GW, a set
// bit prints black) and the print command with the copy count. The page is
// turned, mirrored and inverted here.
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class SLCSGenerator : public PrinterGenerator {
public:
    // Lines end in CR LF. No pages give an empty job; fails only for a
    // malformed page.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run is one label with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }
};

} // namespace brevanto::printing
