#pragma once
// Star Line mode raster graphics for Star receipt and label printers.
//
// Each copy of each page is one raster block: enter raster mode, one "b"
// line per dot row, leave raster mode and feed. The page is turned, mirrored
// and inverted here, and shifted across by the horizontal offset (the mode
// has no position of its own).
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class StarLineGenerator : public PrinterGenerator {
public:
    // No pages give an empty job. Fails for a malformed page, or one whose
    // bytes per row exceed the row command's 16-bit count.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run's page is encoded once and repeated for every copy.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;

    // The page redrawn with every dot `offset` columns to the right (left
    // when negative); dots moved off the page are lost, uncovered columns
    // white.
    static PrintImage shifted(const PrintImage& page, std::int64_t offset);
};

} // namespace brevanto::printing
