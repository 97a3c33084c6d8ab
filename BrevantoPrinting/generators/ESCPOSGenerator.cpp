/*
 * Turns page bitmaps into ESC/POS jobs, either as one raster image per page or as bands of eight
 * rows. Both forms take the same path: equal pages are grouped into runs, the runs are checked,
 * PrintRun::prepared applies the options, and a writer lambda encodes the page. The repeated
 * helper owns the job layout: one printer reset, then the encoded block of each run as often as
 * its count. A failed check returns before any bytes are built, so a caller gets a complete job or
 * an error.
 */
#include "BrevantoPrinting/generators/ESCPOSGenerator.h"

#include <algorithm>
#include <cmath>

#include "BrevantoPrinting/core/CommandBytes.h"

namespace brevanto::printing {

namespace {

constexpr std::uint8_t ESC = 0x1B, GS = 0x1D;

// The job of runs whose page is written once into `block` and sent `count` times.
template <class WritePage>
Bytes repeated(const std::vector<PrintRun>& runs, WritePage&& writePage) {
    CommandBytes out;
    out.byte(ESC).byte('@');
    CommandBytes block;
    for (const auto& run : runs) {
        // A fresh block per run keeps the previous run's page out of this one. A count of 0
        // encodes the page but sends nothing.
        block = CommandBytes();
        writePage(block, run.image);
        for (std::int64_t copy = 0; copy < run.count; ++copy) out.raw(block.bytes());
    }
    return out.take();
}

} // namespace

GeneratorResult ESCPOSGenerator::generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult ESCPOSGenerator::generateRuns(const std::vector<PrintRun>& given, const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));
    // Counts the copies before the current run, so that the error names a page by its place in the
    // full job rather than by its run.
    std::int64_t firstPage = 0;
    for (const auto& run : given) {
        // xL xH and yL yH are 16-bit counts: a larger page would wrap into another shape.
        if (run.image.bytesPerRow() > 0xFFFF || run.image.height > 0xFFFF)
            return std::unexpected(GeneratorError::pageTooLarge(firstPage, run.image.width, run.image.height, "ESC/POS"));
        firstPage += run.count;
    }
    return repeated(PrintRun::prepared(given, options), [](CommandBytes& out, const PrintImage& page) {
        // Both counts go low byte first: a height of 1000 is sent as 232, 3, since 3 × 256 + 232 =
        // 1000.
        const std::int64_t b = page.bytesPerRow();
        out.byte(GS).byte('v').byte('0').byte(0);
        out.byte(static_cast<std::uint8_t>(b % 256)).byte(static_cast<std::uint8_t>(b / 256));
        out.byte(static_cast<std::uint8_t>(page.height % 256)).byte(static_cast<std::uint8_t>(page.height / 256));
        out.raw(page.bitmap);
        out.byte(ESC).byte('d').byte(3);
        out.byte(GS).byte('V').byte(0x42).byte(0);
    });
}

std::uint8_t ESCBitImageGenerator::lineSpacing(const PrinterOptions& options) {
    // At 300 dpi this is 1536 ÷ 300 = 5.12, sent as 5. The clamp has to come before the cast,
    // because converting a double that doesn't fit a byte is undefined.
    const double n = std::round(1536.0 / static_cast<double>(options.dotsPerInch().y));
    return static_cast<std::uint8_t>(std::clamp(n, 1.0, 255.0));
}

GeneratorResult ESCBitImageGenerator::generate(const std::vector<PrintImage>& pages,
                                               const PrinterOptions& options) const {
    return generateRuns(PrintRun::runs(pages), options);
}

GeneratorResult ESCBitImageGenerator::generateRuns(const std::vector<PrintRun>& given,
                                                   const PrinterOptions& options) const {
    if (auto bad = checkRuns(given)) return std::unexpected(std::move(*bad));
    const std::uint8_t spacing = lineSpacing(options);
    return repeated(PrintRun::prepared(given, options), [spacing](CommandBytes& out, const PrintImage& page) {
        // Double density from 253 dots; the command takes at most 504 columns.
        const std::uint8_t density = page.width >= 253 ? 1 : 0;
        const std::int64_t columns = std::min<std::int64_t>(page.width, 504);
        const std::int64_t stride = page.bytesPerRow();
        // Set again in every block, since the block ends with ESC 2, which returns the printer to
        // its default spacing.
        out.byte(ESC).byte('3').byte(spacing);
        std::vector<std::uint8_t> band(static_cast<std::size_t>(std::max<std::int64_t>(columns, 0)));
        // A height that is no multiple of 8 leaves the last band part empty: 20 rows give bands at
        // 0, 8 and 16, the last with its lower four bits clear.
        for (std::int64_t r = 0; r < page.height; r += 8) {
            out.byte(ESC).byte('*').byte(density);
            out.byte(static_cast<std::uint8_t>(columns % 256)).byte(static_cast<std::uint8_t>(columns / 256));
            // The band is reused and its bits are only ever OR-ed in, so dots of the band above
            // would otherwise print again.
            std::fill(band.begin(), band.end(), 0);
            for (std::int64_t j = 0; j < 8 && r + j < page.height; ++j) {
                const std::uint8_t* row = page.bitmap.data() + (r + j) * stride;
                // Each band byte is one column with its top row in the highest bit. The dot at x =
                // 10 in the band's third row is read from row byte 1, shifted by 5, and sets 0x20
                // in band[10].
                const auto bit = static_cast<std::uint8_t>(0x80u >> j);
                for (std::int64_t x = 0; x < columns; ++x)
                    if ((row[x / 8] >> (7 - x % 8)) & 1u) band[static_cast<std::size_t>(x)] |= bit;
            }
            out.raw(band).byte('\n');
        }
        out.byte(ESC).byte('2');
        out.byte(ESC).byte('J').byte(0x60);
        out.byte(ESC).byte('m');
    });
}

} // namespace brevanto::printing
