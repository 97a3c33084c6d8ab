#pragma once
// TPCL for Toshiba TEC label printers.
//
// Every command is framed as ESC, its text and LF NUL. The job sets print
// density and ribbon once; every run of identical pages then sets the label
// size and pitch in tenths of a millimetre, clears the image buffer, sends
// the page as one raw graphic (SG, a set bit prints black) and issues it with
// the run's copy count, cut interval, sensor, issue mode and speed. The page
// is turned, mirrored and inverted here.
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class TPCLGenerator : public PrinterGenerator {
public:
    // No pages give only the density command. Fails for a malformed page, or
    // for a page, offset or gap whose length in tenths of a millimetre cannot
    // be written.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run is one label with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }
};

} // namespace brevanto::printing
