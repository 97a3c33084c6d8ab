#pragma once
// MPCL, the packet language of Monarch (Paxar, Avery Dennison) printers.
//
// Every run of identical pages is three packets: the page as a graphic whose
// rows are lettered runs ("A"…"Z" black, "a"…"z" white, 1 to 26 dots), a
// format that places the graphic on a label of the page's size in tenths of
// a millimetre, and a batch with the quantity. Orientation, mirror and
// negative are applied while the rows are lettered. MPCL limits a graphic
// row to 100 characters; longer rows are still sent, with a warning through
// the log hook, since a printer with a larger buffer takes them.
#include <cstdint>
#include <string>

#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class MonarchGenerator : public PrinterGenerator {
public:
    // No pages give only "{C}". Fails for a malformed page or offsets whose
    // tenths of a millimetre cannot be written.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;
    // Each run is one batch with its quantity.
    GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const override;
    bool printsRuns() const override { return true; }
};

} // namespace brevanto::printing
