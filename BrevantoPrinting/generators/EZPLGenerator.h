#pragma once
// EZPL for GoDEX label printers.
//
// Every run of identical pages becomes one label: its length and width in
// whole millimetres (with a 3 mm gap), darkness, speed, the copy count and
// the page as one binary graphic (W command, a set bit prints black). The
// page is turned, mirrored and inverted here, as EZPL has no commands for it.
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class EZPLGenerator : public PrinterGenerator {
public:
    // Lines end in a single line feed. No pages give an empty job. Fails for
    // a malformed page, or one whose size in millimetres cannot be written.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run is one label with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }
};

} // namespace brevanto::printing
