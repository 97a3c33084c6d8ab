/*
 * Works on packed one-bit pages between rendering and the generators: reads and sets dots, flips,
 * inverts and turns pages, groups repeats into runs, and wraps colour pages as PNG. The page
 * operations that build a new page get it from blank, which fills it with zeros, so the rotation
 * only has to set bits for black dots. They compare the source's bitmap length with the expected
 * one before they use raw pointers, because width and height alone prove nothing about the buffer.
 * Runs compare pages byte for byte, which is why the bits after a row's last dot must stay clear.
 */
#include "BrevantoPrinting/core/PrintImage.h"

#include <algorithm>
#include <array>

#include "BrevantoPrinting/core/CheckedArithmetic.h"
#include "BrevantoPrinting/core/PrinterOptions.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Png.h"

namespace brevanto::printing {

std::optional<std::int64_t> PrintImage::bitmapSize() const {
    // A page without dots has size 0, not none, so none is left to mean that the product
    // overflowed.
    if (width <= 0 || height <= 0) return 0;
    return checked::multiply(height, bytesPerRow());
}

std::size_t PrintImage::expectedBitmapSize() const {
    const auto size = bitmapSize();
    return size ? static_cast<std::size_t>(*size) : SIZE_MAX;
}

PrintImage PrintImage::blank(std::int64_t width, std::int64_t height) {
    PrintImage p;
    p.width = width < 0 ? 0 : width;
    p.height = height < 0 ? 0 : height;
    // A size that does not fit arrives as SIZE_MAX, which assign refuses with std::length_error,
    // so no page leaves here with a bitmap shorter than its size.
    p.bitmap.assign(p.expectedBitmapSize(), 0);
    return p;
}

bool PrintImage::dot(std::int64_t x, std::int64_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    // Dot 10 of a row lies in byte 10 / 8 = 1 under the mask 0x80 >> 2 = 0x20. The range test
    // above must come first, since a negative x would give a negative shift.
    std::size_t i = static_cast<std::size_t>(y * bytesPerRow() + x / 8);
    if (i >= bitmap.size()) return false;
    return (bitmap[i] & (0x80u >> (x % 8))) != 0;
}

void PrintImage::setDot(std::int64_t x, std::int64_t y, bool black) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::size_t i = static_cast<std::size_t>(y * bytesPerRow() + x / 8);
    if (i >= bitmap.size()) return;
    std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (x % 8));
    if (black) bitmap[i] |= mask; else bitmap[i] &= static_cast<std::uint8_t>(~mask);
}

namespace {

// Each byte with its bit order reversed (bit 7 becomes bit 0).
constexpr std::array<std::uint8_t, 256> reversedBits = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) r |= 0x80 >> i;
        t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(r);
    }
    return t;
}();

} // namespace

PrintImage PrintImage::transformed(const PrintImage& page, bool flipRows, bool flipColumns, bool invert) {
    if (page.width < 1 || page.height < 1) return page;
    PrintImage out = blank(page.width, page.height);
    // A bitmap longer than needed is accepted and its surplus ignored, so the result has the exact
    // length.
    if (page.bitmap.size() < out.bitmap.size()) return out;
    // Whole bytes at a time: a mirrored row is the source row with its bytes
    // and their bits reversed, moved left past the unused bits at its end.
    const std::int64_t bpr = page.bytesPerRow();
    // A page 10 dots wide has 2 bytes per row, so 6 bits are unused and lastByteMask is 0xC0.
    const auto unused = static_cast<unsigned>(bpr * 8 - page.width); // 0 … 7
    // Only dots are written: the bits after the last dot stay clear.
    const auto lastByteMask = static_cast<std::uint8_t>(0xFFu << unused);
    const std::uint8_t flip = invert ? 0xFF : 0x00;
    const std::uint8_t* src = page.bitmap.data();
    std::uint8_t* dst = out.bitmap.data();
    for (std::int64_t y = 0; y < page.height; ++y) {
        const std::uint8_t* srow = src + (flipRows ? page.height - 1 - y : y) * bpr;
        std::uint8_t* drow = dst + y * bpr;
        if (!flipColumns) {
            for (std::int64_t i = 0; i < bpr; ++i) drow[i] = srow[i] ^ flip;
        } else {
            auto reversed = [&](std::int64_t i) { return static_cast<unsigned>(reversedBits[srow[bpr - 1 - i]]); };
            for (std::int64_t i = 0; i < bpr; ++i) {
                // With 10 dots and only the leftmost black, the row 0x80 0x00 reverses to 0x00
                // 0x01. Moved left by 6 it becomes 0x00 0x40, which is dot 9, the rightmost.
                unsigned v = reversed(i) << unused;
                // The last byte has no successor to take bits from; reversed(i + 1) would read the
                // byte before the row.
                if (unused != 0 && i + 1 < bpr) v |= reversed(i + 1) >> (8 - unused);
                drow[i] = static_cast<std::uint8_t>(v) ^ flip;
            }
        }
        // Inverting turns clear unused bits into set ones, and a source may carry stray bits
        // there, so the mask is applied last.
        drow[bpr - 1] &= lastByteMask;
    }
    return out;
}

PrintImage PrintImage::prepared(const PrintImage& page, const PrinterOptions& options) {
    // A half turn reverses rows and columns; mirroring as well reverses the columns a second time,
    // which cancels out, hence the negated mirror.
    if (options.orientation == "Flipped") return transformed(page, true, !options.mirror, options.invert);
    if (options.mirror || options.invert) return transformed(page, false, options.mirror, options.invert);
    return page;
}

PrintImage PrintImage::rotatedClockwise(const PrintImage& page) {
    if (page.width < 1 || page.height < 1) return page;
    PrintImage out = blank(page.height, page.width);
    if (page.bitmap.size() < page.expectedBitmapSize()) return out;
    const std::int64_t sbpr = page.bytesPerRow();
    const std::int64_t dbpr = out.bytesPerRow();
    for (std::int64_t y = 0; y < page.height; ++y) {
        const std::uint8_t* srow = page.bitmap.data() + y * sbpr;
        // Source row y becomes column height - 1 - y and source column x becomes row x. On a page
        // 3 wide and 2 high, dot (2, 0) moves to (1, 2). The column is the same for the whole
        // source row, so its mask is computed once.
        const std::int64_t nx = page.height - 1 - y;
        const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (nx % 8));
        for (std::int64_t x = 0; x < page.width; ++x) {
            if ((srow[x / 8] >> (7 - x % 8)) & 1u) out.bitmap[static_cast<std::size_t>(x * dbpr + nx / 8)] |= mask;
        }
    }
    return out;
}

std::vector<PrintImage> PrintRun::expanded(const std::vector<PrintRun>& runs) {
    std::size_t total = 0;
    // A negative count adds nothing, as in the loop below; cast directly it would become a huge
    // reservation.
    for (const auto& r : runs) total += static_cast<std::size_t>(std::max<std::int64_t>(r.count, 0));
    std::vector<PrintImage> pages;
    pages.reserve(total);
    for (const auto& r : runs)
        for (std::int64_t i = 0; i < r.count; ++i) pages.push_back(r.image);
    return pages;
}

std::vector<PrintRun> PrintRun::runs(const std::vector<PrintImage>& pages) {
    std::vector<PrintRun> out;
    for (const PrintImage& page : pages) {
        if (!out.empty() && out.back().image == page) ++out.back().count;
        else out.push_back(PrintRun{page, 1});
    }
    return out;
}

std::vector<PrintRun> PrintRun::runs(std::vector<PrintImage>&& pages) {
    std::vector<PrintRun> out;
    for (PrintImage& page : pages) {
        // The comparison comes before the move, so a page gives up its bitmap only when it starts
        // a new run.
        if (!out.empty() && out.back().image == page) ++out.back().count;
        else out.push_back(PrintRun{std::move(page), 1});
    }
    // Leaves the caller an empty vector instead of pages whose bitmaps have been moved away.
    pages.clear();
    return out;
}

std::vector<PrintRun> PrintRun::prepared(const std::vector<PrintRun>& runs, const PrinterOptions& options) {
    std::vector<PrintRun> out;
    out.reserve(runs.size());
    // Each run's page is prepared once, however many copies it stands for.
    for (const PrintRun& run : runs) out.push_back(PrintRun{PrintImage::prepared(run.image, options), run.count});
    return out;
}

std::optional<ColourImage> ColourImage::fromImage(const graphics::Image& image) {
    std::optional<std::vector<std::uint8_t>> png = graphics::encodePNG(image);
    if (!png) return std::nullopt;
    return ColourImage{image.width, image.height, std::move(*png)};
}

} // namespace brevanto::printing
