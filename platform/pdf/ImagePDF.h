#pragma once
// PDFs whose pages are each one picture filling the page, as decoded raster
// documents become. The document is written to a file as it is made: each
// picture is Flate-compressed row by row straight into the file, so neither
// a page's bitmap nor the document is ever held in memory. The pictures are
// written as they come (8 bits a component, an ICC-based colour space), so
// a grey page stays one byte a pixel.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brevanto::pdf {

enum class ImageColour { grey, rgb };

// ICC profiles of the two colour spaces, embedded once each where pages use them.
struct ImageProfiles {
    std::vector<std::uint8_t> grey, rgb;
};

class ImagePDFWriter {
public:
    // Writes from the current position of `fd` (an empty file the caller
    // owns and closes).
    ImagePDFWriter(int fd, const ImageProfiles& profiles);
    ~ImagePDFWriter();
    ImagePDFWriter(const ImagePDFWriter&) = delete;
    ImagePDFWriter& operator=(const ImagePDFWriter&) = delete;

    // A page of `width` × `height` points showing a picture of
    // pixelWidth × pixelHeight; its rows follow, top row first, through
    // appendRows, then endPage.
    void beginPage(double width, double height, std::uint32_t pixelWidth, std::uint32_t pixelHeight,
                   ImageColour colour);
    void appendRows(std::span<const std::uint8_t> rows);
    void endPage();
    // The page tree, the catalogue and the cross-reference table; the file
    // is a whole PDF when this succeeds.
    bool finish();

    // The bytes written so far.
    std::uint64_t size() const;
    // The errno of the first write that failed (0: none). Every call after
    // a failed write does nothing.
    int error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace brevanto::pdf
