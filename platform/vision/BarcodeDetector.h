#pragma once
// Barcode detection on a page image: finds every barcode of any common
// symbology (1-D and 2-D) and where it lies on the page.
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

namespace brevanto::vision {

// A rectangle in normalised page coordinates: 0 … 1 on both axes, origin at
// the bottom left of the page (y grows upwards).
struct NormalisedRect {
    double minX = 0, minY = 0, width = 0, height = 0;
    double maxX() const { return minX + width; }
    double maxY() const { return minY + height; }
    bool operator==(const NormalisedRect&) const = default;
};

struct DetectedBarcode {
    std::string format;          // symbology name, e.g. "Code128", "EAN-13", "QRCode", "DataMatrix"
    std::string text;            // decoded content
    bool linear = false;         // a 1-D symbology
    NormalisedRect boundingBox;  // covers the whole symbol, bars included
};

// Every barcode found on the image (any pixel format). A 1-D barcode's box
// covers the full height of its bars, not only the scan line that decoded
// it. An empty result means no barcode was found; detection itself does not
// fail on a readable image, and an empty image gives no barcodes. The
// reading runs in a short-lived child process (fork), so a fault in the
// barcode library costs that page its barcodes, never the caller's process.
std::vector<DetectedBarcode> detectBarcodes(const graphics::Image& image);

} // namespace brevanto::vision
