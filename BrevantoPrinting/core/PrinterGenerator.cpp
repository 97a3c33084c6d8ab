/*
 * Words image-processing errors for the user and finds a job's first malformed page, with both
 * list checks going through checkPage() and stopping at its first error.
 */
#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

std::string description(ImageProcessorError error) {
    if (error == ImageProcessorError::unsupportedImage) return "A page's image couldn't be used for this printer.";
    return "A page couldn't be prepared for the printer.";
}

std::optional<GeneratorError> checkPage(const PrintImage& page, std::int64_t index) {
    // Tested first because a page too large for a bitmap also fails hasExpectedSize() and would be
    // reported as invalidPage.
    if (!page.bitmapSize()) return GeneratorError::pageTooLarge(index, page.width, page.height);
    if (!page.hasExpectedSize()) return GeneratorError::invalidPage(index, page.width, page.height, page.bitmap.size());
    return std::nullopt;
}

std::optional<GeneratorError> checkPages(std::span<const PrintImage> pages) {
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (auto bad = checkPage(pages[i], static_cast<std::int64_t>(i))) return bad;
    return std::nullopt;
}

std::optional<GeneratorError> checkRuns(std::span<const PrintRun> runs) {
    std::int64_t position = 0;
    for (const PrintRun& run : runs) {
        if (auto bad = checkPage(run.image, position)) return bad;
        // Counts copies, not runs: after a run of 3, the next run's first page is at position 3.
        position += run.count;
    }
    return std::nullopt;
}

} // namespace brevanto::printing
