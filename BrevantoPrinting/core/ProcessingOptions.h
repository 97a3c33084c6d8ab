#pragma once
// The printer's four dithering settings, as the dithering processor reads them.
#include <cstdint>
#include <string>

namespace brevanto::printing {

struct ProcessingOptions {
    // Compared after upper-casing: "FloydSteinberg", "Atkinson",
    // "JarvisJudiceNinke", "Bayer"; anything else ("Threshold") = plain threshold.
    std::string ditherType = "FloydSteinberg";
    std::int64_t threshold = 128;        // plain threshold, used clamped to 1 … 254
    bool barcodeAutoThreshold = true;    // Otsu per page over the barcode areas
    std::int64_t barcodeThreshold = 128; // fixed barcode threshold, clamped to 0 … 255

    bool operator==(const ProcessingOptions&) const = default;
};

enum class ImageProcessorError {
    unsupportedImage,
    contextCreationFailed,
};

// The error as a user reads it, in the job history and the label preview.
std::string description(ImageProcessorError error);

} // namespace brevanto::printing
