#pragma once
// ESC/POS for receipt and kiosk printers, in two forms:
// - ESCPOSGenerator sends each page as one raster bit image (GS v 0), feeds
//   and cuts;
// - ESCBitImageGenerator, for older printers without the raster command,
//   sends it as bands of eight dot rows with ESC *, feeds and cuts.
// Copies are sent in full (ESC/POS has no quantity). The page is turned,
// mirrored and inverted here.
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class ESCPOSGenerator : public PrinterGenerator {
public:
    // No pages give ESC @ alone. Fails for a malformed page, or one whose
    // bytes per row or rows exceed the command's 16-bit counts.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run's page is repeated for every copy.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
};

class ESCBitImageGenerator : public PrinterGenerator {
public:
    // No pages give ESC @ alone. Columns beyond 504 are not sent. Fails only
    // for a malformed page.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run's page is banded once and repeated for every copy.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;

    // ESC 3's line spacing: 1536 ÷ the vertical resolution, rounded, 1 … 255
    // (8 at 203 dpi, so eight-dot bands sit edge to edge).
    static std::uint8_t lineSpacing(const PrinterOptions& options);
};

} // namespace brevanto::printing
