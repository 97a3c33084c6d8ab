#pragma once
// What the label preview shows: what the printer gets of a page. A PDF's
// first page is drawn whole (its media box, turned by its /Rotate) at the
// printer's resolution. For a one-colour printer that is through the same
// PDF layer and the same dithering as the print server's conversion, and a
// page is then turned, mirrored and inverted by the rule the generators
// apply; for a colour printer, through the server's own colour rasteriser and
// colour path, its profile applied. No widgets and no shared state: the sheet
// runs it on a worker.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "BrevantoPrinting/core/PrintImage.h"
#include "BrevantoPrinting/core/PrinterGenerator.h"
#include "BrevantoPrinting/core/PrinterOptions.h"
#include "BrevantoPrinting/core/ProcessingOptions.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::utility::LabelPreview {

// Dots per inch across and down.
struct Resolution {
    std::int64_t x = 203;
    std::int64_t y = 203;
};

struct Dots {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const Dots&, const Dots&) = default;
};

// The largest page drawn, in pixels: the label finder's limit. A page that
// reaches it is not drawn.
inline constexpr std::int64_t pixelLimit = 60'000'000;

// A page of points in dots: rounded to the nearest dot, halves away from
// zero, and at least 8 each way (as the test label's size is).
Dots pageSizeInDots(double widthPoints, double heightPoints, Resolution resolution);

// The page as the generators print it for these options: "Flipped" (exact)
// turns it half a turn (with mirror: rows reversed only), mirror reverses
// the columns, invert swaps black and white.
printing::PrintImage asPrinted(const printing::PrintImage& page, const printing::PrinterOptions& options);

struct PDFPage {
    printing::PrintImage page;
    Dots size;
};
// Why there is no page: `message` is set only for a failure the sheet shows
// (the dithering failed); the rest (unreadable file, no page, a page past the
// pixel limit, a bitmap that cannot be made) change nothing.
struct PDFFailure {
    std::optional<std::string> message;
};
std::expected<PDFPage, PDFFailure> renderPDFPage(const std::filesystem::path& file, Resolution resolution,
                                                 const printing::ProcessingOptions& dithering,
                                                 const printing::ImageProcessor& processor);

// Whether the printer's command set prints colour pages (ESC/Label, ESC/P
// Colour), which the server hands over in colour rather than dithered.
bool printsInColour(const model::PrinterConfig& printer);

struct ColourPDFPage {
    printing::ColourImage page; // as the colour generator gets it
    Dots size;
};
// The first page as the server prepares it for a colour printer: drawn in
// colour at its resolution, then through its colour profile and intent (an
// RGB profile is applied to the page; without one, or with a CMYK one that
// the generator applies, the page stays as drawn). `message` is set for a
// profile or a page the server would refuse too.
std::expected<ColourPDFPage, PDFFailure> renderColourPDFPage(const std::filesystem::path& file,
                                                             const model::PrinterConfig& printer);

} // namespace brevanto::utility::LabelPreview
