#pragma once
// PDFs whose pages are each one picture filling the page, as decoded raster
// documents become. The pictures are Flate-compressed as they are made,
// row by row, so a page never needs its full bitmap in memory, and they are
// written as they are (8 bits a component, an ICC-based colour space), so a
// grey page stays one byte a pixel.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brevanto::pdf {

// Compresses bytes into one zlib (Flate) stream.
class FlateCompressor {
public:
    FlateCompressor();
    ~FlateCompressor();
    FlateCompressor(const FlateCompressor&) = delete;
    FlateCompressor& operator=(const FlateCompressor&) = delete;
    FlateCompressor(FlateCompressor&&) noexcept;
    FlateCompressor& operator=(FlateCompressor&&) noexcept;

    void append(std::span<const std::uint8_t> bytes);
    // The finished stream; the compressor is empty afterwards.
    std::vector<std::uint8_t> finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

enum class ImageColour { grey, rgb };

struct ImagePage {
    double width = 0, height = 0;     // the page and its picture, in points
    std::uint32_t pixelWidth = 0, pixelHeight = 0;
    ImageColour colour = ImageColour::grey;
    std::vector<std::uint8_t> flateData; // rows of 8-bit pixels, top row first, compressed
};

// ICC profiles of the two colour spaces, embedded once each where pages use them.
struct ImageProfiles {
    std::vector<std::uint8_t> grey, rgb;
};

// The document, one page per picture in order; nothing when it cannot be written.
std::optional<std::string> writeImagePDF(std::span<const ImagePage> pages, const ImageProfiles& profiles);

} // namespace brevanto::pdf
