/*
 * Encodes each run once as a raster block and appends that block for every copy. All runs are
 * checked before the first is encoded. The options are then applied to the page, and only
 * afterwards is it moved sideways, so the offset counts columns of the page as it will print.
 */
#include "BrevantoPrinting/generators/StarLineGenerator.h"

#include "BrevantoPrinting/core/CommandBytes.h"

namespace brevanto::printing {

namespace {

constexpr std::uint8_t ESC = 0x1B;

} // namespace

PrintImage StarLineGenerator::shifted(const PrintImage& page, std::int64_t offset) {
    if (offset == 0 || page.width < 1 || page.height < 1) return page;
    PrintImage out = PrintImage::blank(page.width, page.height);
    // Besides saving work, this early return keeps the negation and subtraction below from
    // overflowing at extreme offsets.
    if (offset >= page.width || offset <= -page.width) return out;
    const std::int64_t stride = page.bytesPerRow();
    for (std::int64_t y = 0; y < page.height; ++y) {
        const std::uint8_t* src = page.bitmap.data() + y * stride;
        std::uint8_t* dst = out.bitmap.data() + y * stride;
        // Only columns that land on the page are visited. For width 10, offset 3 moves columns 0
        // to 6 to 3 to 9, and offset -3 moves columns 3 to 9 to 0 to 6.
        const std::int64_t from = offset > 0 ? 0 : -offset, to = offset > 0 ? page.width - offset : page.width;
        for (std::int64_t x = from; x < to; ++x)
            if ((src[x / 8] >> (7 - x % 8)) & 1u) {
                const std::int64_t nx = x + offset;
                dst[nx / 8] = static_cast<std::uint8_t>(dst[nx / 8] | (0x80u >> (nx % 8)));
            }
    }
    return out;
}

GeneratorResult StarLineGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult StarLineGenerator::generateRuns(const std::vector<PrintRun>& given,
                                                const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));
    // The index of the run's first page, for the error: after a run of 3, the next starts at 3.
    std::int64_t firstPage = 0;
    for (const auto& run : given) {
        if (run.image.bytesPerRow() > 0xFFFF)
            return std::unexpected(GeneratorError::pageTooLarge(firstPage, run.image.width, run.image.height, "Star Line"));
        firstPage += run.count;
    }
    CommandBytes out;
    CommandBytes block;
    for (const auto& run : PrintRun::prepared(given, options)) {
        const PrintImage page = shifted(run.image, options.offsetX);
        const std::int64_t b = page.bytesPerRow();
        const auto size = std::span<const std::uint8_t>(page.bitmap);
        block = CommandBytes();
        block.byte(ESC).text("*rR").byte(ESC).text("*rA").byte(ESC).text("*rP0").byte(0);
        for (std::int64_t y = 0; y < page.height; ++y) {
            // The byte count goes low byte first: 300 is 44, then 1.
            block.byte('b').byte(static_cast<std::uint8_t>(b % 256)).byte(static_cast<std::uint8_t>(b / 256));
            block.raw(size.subspan(static_cast<std::size_t>(y * b), static_cast<std::size_t>(b)));
        }
        block.byte(ESC).text("*rB").byte(ESC).byte('d').byte(3);
        // The block holds no quantity, so copies are repeated bytes.
        for (std::int64_t copy = 0; copy < run.count; ++copy) out.raw(block.bytes());
    }
    return out.take();
}

} // namespace brevanto::printing
