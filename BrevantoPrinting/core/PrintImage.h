#pragma once
// Pages as the generators receive them.
//
// A PrintImage is a packed one-bit page: rows of (width + 7) / 8 bytes, top
// row first, the most significant bit of a byte the leftmost dot, a set bit a
// black (burnt) dot. Pages the library makes hold exactly height × bytesPerRow
// bytes and keep the bits after the last dot of each row clear, so equal pages
// compare equal byte for byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brevanto::graphics { struct Image; }

namespace brevanto::printing {

struct PrinterOptions;

struct PrintImage {
    std::int64_t width = 0;  // dots per row
    std::int64_t height = 0; // rows
    std::vector<std::uint8_t> bitmap;

    // (width + 7) / 8, without overflowing for the widest values; 0 for a
    // page without dots.
    std::int64_t bytesPerRow() const { return width > 0 ? width / 8 + (width % 8 != 0) : 0; }
    // height × bytesPerRow(): the length every well-formed page has; none
    // when that product does not fit in 64 bits (no bitmap can be that long).
    std::optional<std::int64_t> bitmapSize() const;
    // bitmapSize(), or SIZE_MAX when it does not fit, so that no real bitmap
    // matches it.
    std::size_t expectedBitmapSize() const;
    bool hasExpectedSize() const { return bitmap.size() == expectedBitmapSize(); }

    // An all-white page of the given size (negative sizes count as 0).
    static PrintImage blank(std::int64_t width, std::int64_t height);

    // Dot (x, y); false outside the page or past the end of a short bitmap.
    bool dot(std::int64_t x, std::int64_t y) const;
    // Sets dot (x, y) black or white; ignored outside the page or bitmap.
    void setDot(std::int64_t x, std::int64_t y, bool black = true);

    // A page of the same size with the rows and/or columns reversed and/or the
    // dots inverted. Only dots are written: the bits after the last dot stay
    // clear even when inverting. A page with no dots comes back unchanged; a
    // page whose bitmap is too short comes back all white.
    static PrintImage transformed(const PrintImage& page, bool flipRows, bool flipColumns, bool invert);

    // The page as the options want it printed by a generator that has no
    // printer-side commands for it: "Flipped" (exact) turns it half a turn
    // (with mirror: rows flipped only), mirror swaps left and right, invert
    // gives the negative. Without any of them the page is returned as is.
    static PrintImage prepared(const PrintImage& page, const PrinterOptions& options);

    // A quarter turn clockwise: width and height swap; the top row becomes the
    // right-most column. Pages with no dots come back unchanged, short bitmaps
    // give a white page of the new size.
    static PrintImage rotatedClockwise(const PrintImage& page);

    bool operator==(const PrintImage&) const = default;
};

// `count` consecutive identical pages; count ≥ 1.
struct PrintRun {
    PrintImage image;
    std::int64_t count = 1;

    // Groups identical neighbouring pages: A, A, B, A gives A×2, B×1, A×1.
    static std::vector<PrintRun> runs(const std::vector<PrintImage>& pages);
    static std::vector<PrintRun> runs(std::vector<PrintImage>&& pages);
    // The pages again, each run's page `count` times.
    static std::vector<PrintImage> expanded(const std::vector<PrintRun>& runs);
    // The runs with each page as PrintImage::prepared makes it, for the
    // generators that turn, mirror and invert the page themselves. Preparing
    // is one-to-one on well-formed pages, so runs stay runs.
    static std::vector<PrintRun> prepared(const std::vector<PrintRun>& runs, const PrinterOptions& options);

    bool operator==(const PrintRun&) const = default;
};

// One colour page for the colour generators: its pixel size and the page as
// one PNG file (RGBA, 8 bits per channel, not premultiplied).
struct ColourImage {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> png;

    // Encodes a bitmap as PNG. The encoding is deterministic: identical
    // pages give identical bytes. No value when the image cannot be encoded
    // (no pixels, or a pixel buffer shorter than its size says).
    static std::optional<ColourImage> fromImage(const graphics::Image& image);

    bool operator==(const ColourImage&) const = default;
};

} // namespace brevanto::printing
