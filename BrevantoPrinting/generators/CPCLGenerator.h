#pragma once
// CPCL for Zebra's mobile printers and Comtec-compatible printers.
//
// Every run of identical pages becomes one label block: the header with the
// resolutions, the label height and the quantity, darkness (TONE) and speed,
// the page as one hexadecimal expanded graphic (EG) and PRINT. The page is
// turned, mirrored and inverted here.
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class CPCLGenerator : public PrinterGenerator {
public:
    // Lines end in CR LF. No pages give an empty job; fails only for a
    // malformed page.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run is one label with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }
};

} // namespace brevanto::printing
