#pragma once
// The rasteriser over the PDF layer. Grey pages (one byte per pixel) for
// one-colour printers, which the dithering turns into dots; colour pages
// (B, G, R and an opaque fourth byte) for colour printers.
#include "BrevantoPrintServer/conversion/PDFRasterizer.h"

namespace brevanto::pdf { class Document; }

namespace brevanto::server {

class PDFKitRasterizer final : public PDFRasterizer {
public:
    // sharpEdges switches anti-aliasing off so that the edges of text and
    // barcodes stay hard.
    explicit PDFKitRasterizer(bool colour = false, bool sharpEdges = false)
        : colour_(colour), sharpEdges_(sharpEdges) {}

    bool colour() const { return colour_; }
    bool sharpEdges() const { return sharpEdges_; }

    std::expected<PageImages, PDFRasterizerError> rasterize(std::span<const std::uint8_t> pdf, std::int64_t dpiX,
                                                            std::int64_t dpiY) const override;
    // Opens the document once and draws every page into the same bitmap.
    std::expected<void, PDFRasterizerError> rasterizeEach(std::span<const std::uint8_t> pdf, std::int64_t dpiX,
                                                          std::int64_t dpiY, const PageVisitor& visit) const override;

    // One page on white; contextCreationFailed when its bitmap cannot be made.
    std::expected<graphics::Image, PDFRasterizerError> rasterizePage(const pdf::Document& document, int index,
                                                                     std::int64_t dpiX, std::int64_t dpiY) const;

private:
    bool colour_;
    bool sharpEdges_;
};

} // namespace brevanto::server
