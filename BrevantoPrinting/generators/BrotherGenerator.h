#pragma once
// Brother raster jobs for the QL label printers and the P-touch (PT) tape
// printers.
//
// The model name decides the raster line (bytes per line), the size of the
// leading invalidate block and the command envelope (the older QL-500 … 650
// take a shorter page header without raster mode). Brother's standard
// die-cut labels are recognised from the page size in millimetres and the
// page is fitted to their printable area; continuous rolls and unknown sizes
// print the page at its own size. The page is turned, mirrored and inverted
// here, one raster line at a time.
#include <cstdint>
#include <string>
#include <string_view>

#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class BrotherGenerator : public PrinterGenerator {
public:
    // What the model name says about the printer.
    struct Model {
        std::string key;                 // upper-cased, blanks removed
        bool pTouch = false;
        bool legacy = false;             // the older QL envelope
        std::int64_t bytesPerLine = 90;
        std::int64_t invalidateBytes = 200;
        std::int64_t extraLeftOffset = 0; // dots
    };
    static Model model(std::string_view name);

    // A standard die-cut label, matched on whole millimetres.
    struct DieCutLabel {
        std::int64_t statedLength = 0;    // mm
        std::int64_t printableWidth = 0;  // dots
        std::int64_t printableLength = 0; // raster lines
        std::int64_t leftOffset = 0;      // dots
    };
    static std::optional<DieCutLabel> dieCutLabel(std::int64_t widthMM, std::int64_t lengthMM);

    // Never refuses settings; fails only for a malformed page. No pages give
    // the job start alone.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
};

} // namespace brevanto::printing
