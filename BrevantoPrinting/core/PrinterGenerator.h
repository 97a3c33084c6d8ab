#pragma once
// The interfaces every command-language generator, the dithering processor
// and the graphic-field encoders implement.
//
// Generators are stateless and may run on any thread, several at once. A
// generator returns the complete command bytes of one job, or a
// GeneratorError whose message is shown to the user as it stands; on error no
// partial job is returned.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "BrevantoPrinting/core/GeneratorError.h"
#include "BrevantoPrinting/core/PrintImage.h"
#include "BrevantoPrinting/core/PrinterOptions.h"
#include "BrevantoPrinting/core/ProcessingOptions.h"
#include "platform/vision/BarcodeDetector.h"

namespace brevanto::graphics { struct Image; }

namespace brevanto::printing {

using Bytes = std::vector<std::uint8_t>;
using GeneratorResult = std::expected<Bytes, GeneratorError>;

// One job built page by page, for a caller that has its pages one at a time:
// each page becomes bytes as soon as the page after it shows whether it
// repeats, so a long job is never held as pages. The bytes are those of
// generateRuns() for the same pages, identical neighbours making one run.
class JobBuilder {
public:
    virtual ~JobBuilder() = default;
    // The next page, `count` (at least 1) times in a row.
    virtual void add(PrintImage page, std::int64_t count) = 0;
    // The bytes it holds: those written since the last drain().
    virtual std::size_t size() const = 0;
    // Hands the bytes written so far to `sink`, in order, and lets them go,
    // so a long job need not be held whole; finish() then gives the rest. A
    // page that fails later fails finish() all the same: what was drained is
    // only a beginning. A builder that keeps its bytes to the end ignores it.
    virtual void drain(const std::function<void(std::span<const std::uint8_t>)>& sink) { (void)sink; }
    // The whole job, or the error of the first malformed page.
    virtual GeneratorResult finish() = 0;
};

class PrinterGenerator {
public:
    virtual ~PrinterGenerator() = default;
    // A builder of one job; none from a generator that needs all of a job's
    // pages at once (its callers gather them for generateRuns()).
    // `bitmapBytes` and `pages` say about how large the job will be.
    virtual std::unique_ptr<JobBuilder> buildJob(const PrinterOptions&, std::size_t /*bitmapBytes*/,
                                                 std::size_t /*pages*/) const {
        return nullptr;
    }
    virtual GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const = 0;

    // The same job as generate() of the runs' pages, each repeated `count`
    // times. A generator that prints a run as one label with a quantity
    // overrides it (and printsRuns()), so copies are never made as pages;
    // the others get the pages repeated.
    virtual GeneratorResult generateRuns(const std::vector<PrintRun>& runs, const PrinterOptions& options) const {
        return generate(PrintRun::expanded(runs), options);
    }
    virtual bool printsRuns() const { return false; }
};

// The error for a page that breaks the bitmap-length invariant, naming it
// by its position `index` in the job; none for a well-formed page.
std::optional<GeneratorError> checkPage(const PrintImage& page, std::int64_t index);
// The error for the first page that breaks the bitmap-length invariant (or is
// too large for any bitmap), naming it by its position in the job; none when
// every page is well-formed. Generators check this before writing anything,
// so a malformed page gives no partial job and is never read past its end.
std::optional<GeneratorError> checkPages(std::span<const PrintImage> pages);
// The same for runs; a page is named by the position of the run's first copy.
std::optional<GeneratorError> checkRuns(std::span<const PrintRun> runs);

// A generator that also prints colour pages. Callers holding a
// PrinterGenerator test for it with asColourGenerator() before handing it
// colour pages; the one-colour generators do not offer it.
class ColourPrinterGenerator : public PrinterGenerator {
public:
    virtual GeneratorResult generateColour(const std::vector<ColourImage>& pages,
                                           const PrinterOptions& options) const = 0;
};

// The colour interface of `generator`, or nullptr for a one-colour generator.
inline const ColourPrinterGenerator* asColourGenerator(const PrinterGenerator& generator) {
    return dynamic_cast<const ColourPrinterGenerator*>(&generator);
}

// Turns one rendered page into a one-bit page of the same width and height.
class ImageProcessor {
public:
    virtual ~ImageProcessor() = default;
    virtual std::expected<PrintImage, ImageProcessorError> process(const graphics::Image& image,
                                                                   const ProcessingOptions& options) const = 0;
    // The same, handing over the barcodes the processing found on the page,
    // so that nobody has to look for them again; none when this processor
    // does not look for barcodes.
    virtual std::expected<PrintImage, ImageProcessorError> processReportingBarcodes(
        const graphics::Image& image, const ProcessingOptions& options,
        std::optional<std::vector<vision::DetectedBarcode>>& barcodes) const {
        barcodes.reset();
        return process(image, options);
    }
};

// Turns one page into the text of a command-language graphic field. Refuses a
// page that breaks the bitmap-length invariant.
class PrinterImageEncoder {
public:
    virtual ~PrinterImageEncoder() = default;
    virtual std::expected<std::string, GeneratorError> encode(const PrintImage& page) const = 0;
};

} // namespace brevanto::printing
