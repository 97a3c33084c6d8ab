#pragma once
// JScript for cab label printers.
//
// Measures are in millimetres. Every run of identical pages downloads the
// page as a PCX image (Base64 between <BASE64> tags) and prints it from a
// small label job: speed, heat and ribbon, the label size and pitch, the
// image at the offsets, and the run's quantity. The page is turned, mirrored
// and inverted here.
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class CABGenerator : public PrinterGenerator {
public:
    // Lines end in a lone LF. No pages give only the "m m" line. Fails for a
    // malformed page or one too large for a PCX image.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run is one label job with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }
};

} // namespace brevanto::printing
