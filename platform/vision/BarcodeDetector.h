#pragma once
// Barcode detection on a page image: finds every barcode of any common
// symbology (1-D and 2-D) and where it lies on the page.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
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
// reading runs in another process, so a fault in the barcode library costs
// that page its barcodes, never the caller's process: one of a few resident
// brevanto-barcode-reader processes (looked for beside the running
// executable, then in ../libexec/brevanto-print from its folder, then at
// $BREVANTO_BARCODE_READER, then in the build tree),
// started when first needed, reused page after page and replaced when one
// dies or hangs. Where none can be started, a forked child reads instead,
// without a word in any log. Safe to call from several threads at once.
std::vector<DetectedBarcode> detectBarcodes(const graphics::Image& image);

// Ends the resident readers (a busy one when its page is read); the next
// detection starts new ones. Runs by itself when the process exits.
void stopBarcodeReaders();

// How the last detectBarcodes() on this thread read its page; None for an
// empty image. For tests.
enum class ReadingPath { None, ReaderProgram, ForkedChild };
ReadingPath lastReadingPath();

// For tests: the reader program to start in place of the one the search
// finds (a path that does not exist stands for a missing program); nullopt
// restores the search.
void setReaderProgramForTesting(std::optional<std::filesystem::path> program);

// For tests and benchmarks: how many times this process has started the
// reader program (resident or for one page), how many resident readers it
// keeps at most, and the process ids of those now waiting for a page.
struct ReaderStatistics {
    std::uint64_t programStarts = 0;
    std::size_t poolLimit = 0;
    std::vector<int> waitingReaders;
};
ReaderStatistics readerStatistics();

// For tests and benchmarks: each page read by a reader program started for
// that page alone, as before the readers stayed resident; false restores
// the resident readers.
void setReaderPerPageForTesting(bool perPage);

// For tests: how long a reading may take before it counts as hung; nullopt
// restores the 60 s.
void setReadingLimitForTesting(std::optional<std::chrono::milliseconds> limit);

} // namespace brevanto::vision
