#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"

#include <algorithm>

#include "BrevantoPrintServer/conversion/ColourPages.h"
#include "BrevantoPrintServer/conversion/JobDocument.h"
#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "BrevantoPrintServer/conversion/PageExtraction.h"
#include "BrevantoPrintServer/conversion/RawLanguage.h"
#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrinting/core/PackedBitmapProcessor.h"
#include "BrevantoPrinting/core/PrinterOptions.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/Render.h"
#include "platform/text/Numbers.h"
#include "platform/text/Unicode.h"

namespace brevanto::server {

namespace {

Bytes utf8Bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string megabytes(std::size_t bytes) {
    return numbers::toString(static_cast<std::uint64_t>((bytes + (1u << 20) - 1) >> 20)) + " MB";
}

// Gives back what the account holds beyond `bytes`, or asks for the rest.
bool holdExactly(graphics::PageBudget::Account& account, std::size_t bytes) {
    if (bytes <= account.held()) {
        account.release(account.held() - bytes);
        return true;
    }
    return account.reserve(bytes - account.held());
}

// `bytes` in all could not be had.
ConversionError memoryRefused(std::size_t bytes, const graphics::PageBudget::Account& account) {
    if (bytes > account.budget().capacity())
        return ConversionError(ConversionLimit::pageMemory,
                               "The job's pages need " + megabytes(bytes) +
                                   " of memory at once, more than the " + megabytes(account.budget().capacity()) +
                                   " the server keeps for pages in flight.");
    return ConversionError(ConversionLimit::pageMemory,
                           "The server's memory for pages is taken by other jobs that wait for this one; "
                           "print the job again when they are done.");
}

// What the pages of `document` take while the road holds them.
struct PageMemory {
    // Every page at once: the rendered bitmap of every page (grey, or colour
    // with its encoded copy) and its dithered form, twice the bitmap when
    // labels are cut out of it.
    std::size_t allPages = 0;
    // One page at a time, per page that loads, in page order: its bitmap
    // (twice with labels cut out of it) and its dithered form, and the
    // dithered form alone, which stays until the job is generated.
    std::vector<std::size_t> working;
    std::vector<std::size_t> dithered;
    std::size_t ditheredTotal = 0;
    std::size_t largestWorking = 0;
};

// Fails for a page beyond the pixel limit; a document that does not open
// takes nothing here and fails in the rasteriser.
std::expected<PageMemory, ConversionError> pageMemory(std::span<const std::uint8_t> document, Resolution dpi,
                                                      bool colour, bool extracting) {
    PageMemory memory;
    const OpenedDocument pdf(document);
    if (!pdf) return memory;
    for (int i = 0; i < pdf->pageCount(); ++i) {
        const auto size = pdf->pageSize(i);
        if (!size) continue;
        const pdf::PixelSize px = pdf::pixelSize(*size, static_cast<double>(dpi.x), static_cast<double>(dpi.y));
        if (!pdf::fitsPixelLimit(px)) {
            const std::string resolution = dpi.x == dpi.y ? numbers::toString(dpi.x)
                                                          : numbers::toString(dpi.x) + " × " + numbers::toString(dpi.y);
            return std::unexpected(ConversionError(
                ConversionLimit::pageTooLarge,
                "Page " + numbers::toString(i + 1) + " is too large to print: " + numbers::toString(px.width) +
                    " × " + numbers::toString(px.height) + " dots at " + resolution + " dpi, more than the " +
                    numbers::toString(pdf::maxPagePixels) + " dots a page may have."));
        }
        const auto pixels = static_cast<std::size_t>(px.width) * static_cast<std::size_t>(px.height);
        const std::size_t bitmap = colour ? pixels * 4 : pixels;
        const std::size_t packed = (static_cast<std::size_t>(px.width) + 7) / 8 * static_cast<std::size_t>(px.height);
        std::size_t page = colour ? bitmap * 2 : bitmap + packed;
        if (extracting) page += bitmap;
        memory.allPages += page;
        memory.working.push_back(page);
        memory.dithered.push_back(packed);
        memory.ditheredTotal += packed;
        memory.largestWorking = std::max(memory.largestWorking, page);
    }
    return memory;
}

// A program in another language than the printer's that the interpreters
// cannot turn into a label: the printer would take its text for something
// else, so nothing goes out and the record says why.
ConversionError notRedrawable(RawLabelFailure failure, std::string_view language, std::string_view text,
                              const model::PrinterConfig& printer, Resolution parseAt,
                              std::optional<Resolution> rescaleTo) {
    const std::string upper = text::uppercased(language);
    return ConversionError(failure, "This " + upper + " label can't be redrawn for a " + printer.language +
                                        " printer: " +
                                        rawLabelFailureReason(failure, upper, text, parseAt, rescaleTo));
}

// Each run `copies` times as long; the runs of the repeated pages.
std::vector<printing::PrintRun> withCopies(std::vector<printing::PrintImage> pages, std::int64_t copies) {
    auto runs = printing::PrintRun::runs(std::move(pages));
    if (copies >= 2)
        for (auto& r : runs) r.count *= copies;
    return runs;
}

// Each page `copies` times in a row before the next; once for fewer than 2.
std::vector<printing::ColourImage> withCopies(std::vector<printing::ColourImage> pages, std::int64_t copies) {
    if (copies < 2) return pages;
    std::vector<printing::ColourImage> out;
    out.reserve(pages.size() * static_cast<std::size_t>(copies));
    for (auto& page : pages)
        for (std::int64_t i = 0; i < copies; ++i) out.push_back(page);
    return out;
}

std::expected<Bytes, ConversionError> printPageByPage(const PDFRasterizer& rasterizer,
                                                      const printing::ImageProcessor& processor,
                                                      std::span<const std::uint8_t> document,
                                                      const printing::PrinterGenerator& generator,
                                                      const model::PrinterConfig& printer,
                                                      std::optional<std::string_view> media, std::int64_t copies,
                                                      const PageMemory& memory,
                                                      graphics::PageBudget::Account& account,
                                                      std::vector<FoundBarcodes>* found, const CommandSink* sink) {
    // Only the page in hand is a bitmap; the pages before it are dithered.
    // What can never fit fails before the first page is drawn; the rest is
    // taken page by page, so other jobs may use what this one does not hold
    // yet.
    const std::size_t leastAtOnce = memory.ditheredTotal + memory.largestWorking;
    if (leastAtOnce > account.budget().capacity()) return std::unexpected(memoryRefused(leastAtOnce, account));

    const Resolution dpi = printerResolution(printer);
    const auto group = findExtractionGroup(printer, media);
    const printing::ProcessingOptions options = processingOptions(printer);
    const printing::PrinterOptions settings = printer.makeJobSettings();
    // A generator that builds the job page by page gets each page as soon as
    // it is dithered; the others get them all at the end.
    // With a sink the builder holds no more than about its bound.
    const std::size_t expected = sink ? std::min(memory.ditheredTotal, sink->held) : memory.ditheredTotal;
    const auto builder = generator.buildJob(settings, group ? 0 : expected, group ? 0 : memory.working.size());
    std::vector<printing::PrintImage> pages;
    std::size_t packed = 0, visited = 0;
    std::optional<ConversionError> failed;
    // Before the first page and after each one: what the next page needs.
    auto holdForNext = [&] {
        const std::size_t next = visited < memory.working.size() ? memory.working[visited] : 0;
        if (holdExactly(account, packed + next)) return true;
        failed = memoryRefused(packed + next, account);
        return false;
    };
    auto dither = [&](const graphics::Image& image, int index, std::optional<std::size_t> region) {
        std::optional<std::vector<vision::DetectedBarcode>> barcodes;
        auto page = processor.processReportingBarcodes(image, options, barcodes);
        if (!page) {
            failed = ConversionError(page.error());
            return false;
        }
        if (found && barcodes) {
            FoundBarcodes& on = found->emplace_back(FoundBarcodes{index, region, {}});
            for (const auto& b : *barcodes) on.boxes.push_back(b.boundingBox);
        }
        if (builder) {
            // The job's bytes so far, and the page it may still repeat.
            const std::size_t last = page->bitmap.size();
            builder->add(std::move(*page), std::max<std::int64_t>(copies, 1));
            if (sink && builder->size() >= sink->held) builder->drain(sink->take);
            packed = builder->size() + last;
            return true;
        }
        packed += page->bitmap.size();
        pages.push_back(std::move(*page));
        return true;
    };
    if (!holdForNext()) return std::unexpected(*failed);
    auto rasterized = rasterizer.rasterizeEach(document, dpi.x, dpi.y, [&](int index, graphics::Image& page) {
        if (group) {
            for (std::size_t r = 0; r < group->regions.size(); ++r)
                if (!dither(extractRegion(page, group->regions[r], dpi.x, dpi.y), index, r)) return false;
        } else if (!dither(page, index, std::nullopt)) {
            return false;
        }
        ++visited;
        return holdForNext();
    });
    if (failed) return std::unexpected(*failed);
    if (!rasterized) return std::unexpected(ConversionError(rasterized.error()));
    if (builder) {
        auto bytes = builder->finish();
        if (!bytes) return std::unexpected(ConversionError(bytes.error()));
        return std::move(*bytes);
    }

    const auto runs = withCopies(std::move(pages), copies);
    if (!generator.printsRuns() && copies >= 2) {
        // This generator gets every copy as a page of its own.
        std::size_t repeated = 0;
        for (const auto& r : runs) repeated += r.image.bitmap.size() * static_cast<std::size_t>(r.count);
        if (!holdExactly(account, repeated)) return std::unexpected(memoryRefused(repeated, account));
    } else {
        holdExactly(account, packed);
    }
    auto bytes = generator.generateRuns(runs, settings);
    if (!bytes) return std::unexpected(ConversionError(bytes.error()));
    return std::move(*bytes);
}

} // namespace

Resolution printerResolution(const model::PrinterConfig& printer) {
    if (printer.resolution.empty()) return {203, 203};
    const std::int64_t x = printer.resolution[0];
    const std::int64_t y = printer.resolution.size() > 1 ? printer.resolution[1] : x;
    return {std::max<std::int64_t>(x, 1), std::max<std::int64_t>(y, 1)};
}

printing::ProcessingOptions processingOptions(const model::PrinterConfig& printer) {
    return printer.makeProcessingOptions();
}

PDFPrintPipeline::PDFPrintPipeline(std::shared_ptr<const PDFRasterizer> rasterizer,
                                   std::shared_ptr<const printing::ImageProcessor> processor,
                                   graphics::PageBudget* budget)
    : rasterizer_(std::move(rasterizer)),
      processor_(std::move(processor)),
      budget_(budget ? budget : &graphics::PageBudget::shared()) {}

PDFPrintPipeline PDFPrintPipeline::makeDefault() {
    return PDFPrintPipeline(std::make_shared<PDFKitRasterizer>(false, false),
                            std::make_shared<printing::PackedBitmapProcessor>());
}

std::expected<PageImages, PDFRasterizerError> PDFPrintPipeline::producePages(
    std::span<const std::uint8_t> document, const model::PrinterConfig& printer,
    std::optional<std::string_view> media, const PDFRasterizer& rasterizer, Resolution resolution) const {
    auto pages = rasterizer.rasterize(document, resolution.x, resolution.y);
    if (!pages) return std::unexpected(pages.error());
    auto group = findExtractionGroup(printer, media);
    if (!group) return pages;
    PageImages labels;
    labels.reserve(pages->size() * group->regions.size());
    for (const auto& page : *pages)
        for (const auto& region : group->regions)
            labels.push_back(extractRegion(page, region, resolution.x, resolution.y));
    if (labels.empty()) return pages;
    return labels;
}

std::expected<Bytes, ConversionError> PDFPrintPipeline::printLabelImage(const graphics::Image& label,
                                                                        const printing::PrinterGenerator& generator,
                                                                        const model::PrinterConfig& printer,
                                                                        std::string_view logLine,
                                                                        bool logFirst) const {
    if (logFirst) serverLog(logLine);
    auto page = processor_->process(label, processingOptions(printer));
    if (!page) return std::unexpected(ConversionError(page.error()));
    if (!logFirst) serverLog(logLine);
    auto bytes = generator.generate({std::move(*page)}, printer.makeJobSettings());
    if (!bytes) return std::unexpected(ConversionError(bytes.error()));
    return std::move(*bytes);
}

std::expected<Bytes, ConversionError> PDFPrintPipeline::convertForPrinter(
    std::span<const std::uint8_t> document, const printing::PrinterGenerator& generator,
    const model::PrinterConfig& printer, std::optional<std::string_view> media, std::int64_t copies,
    std::vector<FoundBarcodes>* found, const CommandSink* sink) const {
    const Resolution dpi = printerResolution(printer);
    const RawLanguageDetection raw = detectRawLanguage(document);

    if (raw.language) {
        const std::string& language = *raw.language;
        // ESC/Label printers take ZPL as it is; the name is matched exactly,
        // as the printer's setting stores it.
        if (text::uppercased(language) == text::uppercased(printer.language) ||
            (language == "ZPL" && printer.language == "ESC/Label")) {
            serverLog("[Print] raw " + language + " pass-through (matches printer language, " +
                      numbers::toString(static_cast<std::uint64_t>(raw.text.size())) + " bytes)");
            return utf8Bytes(raw.text);
        }
        auto label = renderRawLabel(text::uppercased(language), raw.text, dpi, std::nullopt);
        if (!label) {
            serverLog("[Print] raw " + language + ": no interpreter result — the job fails");
            return std::unexpected(notRedrawable(label.error(), language, raw.text, printer, dpi, std::nullopt));
        }
        return printLabelImage(*label, generator, printer,
                               "[Print] converting raw " + language + " -> " + printer.language + " via interpreter",
                               true);
    }

    const printing::ColourPrinterGenerator* colour = printing::asColourGenerator(generator);
    graphics::PageBudget::Account account(*budget_);
    auto memory = pageMemory(document, dpi, colour != nullptr, findExtractionGroup(printer, media).has_value());
    if (!memory) return std::unexpected(memory.error());

    if (colour) {
        if (!holdExactly(account, memory->allPages)) return std::unexpected(memoryRefused(memory->allPages, account));
        const auto quality = printing::ColourQuality::fromJSON(printer.colourQuality);
        const PDFKitRasterizer rasterizer(true, quality.sharpEdges);
        auto images = producePages(document, printer, media, rasterizer, dpi);
        if (!images) return std::unexpected(ConversionError(images.error()));
        auto prepared = prepareColourPages(*colour, printer, quality, std::move(*images));
        if (!prepared) return std::unexpected(prepared.error());
        auto& pages = prepared->pages;
        if (copies >= 2) {
            // The copies are encoded pages: they take what the bitmaps gave back.
            std::size_t encoded = 0;
            for (const auto& page : pages) encoded += page.png.size();
            if (!holdExactly(account, encoded * static_cast<std::size_t>(copies)))
                return std::unexpected(memoryRefused(encoded * static_cast<std::size_t>(copies), account));
        }
        auto bytes = prepared->generator(*colour).generateColour(withCopies(std::move(pages), copies),
                                                                 printer.makeJobSettings());
        if (!bytes) return std::unexpected(ConversionError(bytes.error()));
        return std::move(*bytes);
    }
    return printPageByPage(*rasterizer_, *processor_, document, generator, printer, media, copies, *memory, account,
                           found, sink);
}

std::expected<Bytes, ConversionError> PDFPrintPipeline::convertRawFileForPrinter(
    std::string_view language, std::string_view text, const printing::PrinterGenerator& generator,
    const model::PrinterConfig& printer, std::optional<std::int64_t> sourceDPI) const {
    const Resolution dpi = printerResolution(printer);
    const std::string upper = text::uppercased(language);
    const bool sameLanguage = upper == text::uppercased(printer.language);
    // Only the horizontal resolution tells whether a file needs rescaling.
    if (sameLanguage && (!sourceDPI || *sourceDPI == dpi.x)) return utf8Bytes(text);

    Resolution parseAt = dpi;
    std::optional<Resolution> rescaleTo;
    if (sourceDPI) {
        parseAt = {*sourceDPI, *sourceDPI};
        rescaleTo = dpi;
    }
    auto label = renderRawLabel(upper, text, parseAt, rescaleTo);
    if (!label) {
        // The printer reads the program itself; only the rescaling is lost.
        if (sameLanguage) return utf8Bytes(text);
        serverLog("[Watch] raw " + std::string(language) + ": no interpreter result — the job fails");
        return std::unexpected(notRedrawable(label.error(), upper, text, printer, parseAt, rescaleTo));
    }
    return printLabelImage(*label, generator, printer,
                           "[Watch] converting raw " + std::string(language) + " -> " + printer.language +
                               " via interpreter",
                           false);
}

} // namespace brevanto::server
