#pragma once
// EPL2 for Zebra's EPL printers (also called PL-E).
//
// Every run of identical pages clears the image buffer, sets the print
// direction, darkness and speed, stores the page as one binary graphic (GW)
// and prints it as many times as the run repeats. EPL burns a 0 bit, so the
// page's bytes go out complemented; with `invert` they go out as they are,
// which prints the negative. No label size, gap or closing command is sent:
// the printer keeps its own media settings.
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class EPLGenerator : public PrinterGenerator {
public:
    // Lines end in CR LF. No pages give an empty job; fails only for a
    // malformed page.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run is one label with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }
};

} // namespace brevanto::printing
