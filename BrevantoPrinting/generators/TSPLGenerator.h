#pragma once
// TSPL for TSC and TSC-compatible label printers.
//
// Every run of identical pages becomes one label definition (size in
// millimetres, media sensing, speed, density, direction, finishing mode) with
// the page as one full-label BITMAP, then PRINT with the run's copy count.
// Turning and mirroring go to the printer as DIRECTION; TSPL's bitmap prints a
// 0 bit black, so the bytes go out complemented (as they are with `invert`).
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class TSPLGenerator : public PrinterGenerator {
public:
    // Lines end in CR LF. No pages give an empty job; fails only for a
    // malformed page.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run is one label with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }
};

} // namespace brevanto::printing
