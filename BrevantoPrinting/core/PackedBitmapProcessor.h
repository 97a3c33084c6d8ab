#pragma once
// Dithering of one rendered page into the one-bit page the one-colour
// generators print. Barcodes found on the page get a plain threshold of their
// own (a fixed level or Otsu's per page) so their bars stay sharp; the rest
// of the page is dithered with the printer's method. Error diffusion never
// flows into or out of a barcode area.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "BrevantoPrinting/core/PrinterGenerator.h"
#include "BrevantoPrinting/core/ProcessingOptions.h"

namespace brevanto::printing {

class PackedBitmapProcessor : public ImageProcessor {
public:
    // A barcode's area in pixels, origin at the top left of the page.
    struct Region {
        double x = 0, y = 0, width = 0, height = 0;
    };

    struct KernelEntry {
        int dx, dy, weight; // dx to the right, dy downwards
    };
    struct Kernel {
        std::string_view name; // upper-cased method name
        int divisor;
        std::span<const KernelEntry> entries;
    };

    // Page in any pixel format; the result has its width and height. Fails
    // with contextCreationFailed for an image without pixels (or one whose
    // pixel buffer is shorter than its size says). Barcodes are found with
    // the platform's detector; a detector that finds nothing or fails leaves
    // the whole page to the chosen method.
    std::expected<PrintImage, ImageProcessorError> process(const graphics::Image& image,
                                                           const ProcessingOptions& options) const override;

    std::expected<PrintImage, ImageProcessorError> processReportingBarcodes(
        const graphics::Image& image, const ProcessingOptions& options,
        std::optional<std::vector<vision::DetectedBarcode>>& barcodes) const override;

    // The same with the barcode areas given instead of detected.
    std::expected<PrintImage, ImageProcessorError> process(const graphics::Image& image,
                                                           const ProcessingOptions& options,
                                                           const std::vector<Region>& barcodes) const;

    // The error-diffusion kernel of an upper-cased method name, or nullptr.
    static const Kernel* kernel(std::string_view upperCasedName);
    // The 8 × 8 ordered-dither index matrix (0 … 63), row = y mod 8.
    static const std::array<std::array<std::uint8_t, 8>, 8>& bayerMatrix();
    // The barcode threshold B from a histogram of the barcode pixels: Otsu's
    // split value t + 1 (so grey ≤ t is black), or 128 when no split exists.
    static int otsuThreshold(const std::array<std::uint64_t, 256>& histogram);
};

} // namespace brevanto::printing
