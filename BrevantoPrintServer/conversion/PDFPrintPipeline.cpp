#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"

#include <algorithm>

#include "BrevantoPrintServer/conversion/ColourPages.h"
#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "BrevantoPrintServer/conversion/PageExtraction.h"
#include "BrevantoPrintServer/conversion/RawLanguage.h"
#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrinting/core/PackedBitmapProcessor.h"
#include "BrevantoPrinting/core/PrinterOptions.h"
#include "platform/text/Numbers.h"
#include "platform/text/Unicode.h"

namespace brevanto::server {

namespace {

Bytes utf8Bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Each page `copies` times in a row before the next; once for fewer than 2.
template <class Page>
std::vector<Page> withCopies(std::vector<Page> pages, std::int64_t copies) {
    if (copies < 2) return pages;
    std::vector<Page> out;
    out.reserve(pages.size() * static_cast<std::size_t>(copies));
    for (auto& page : pages)
        for (std::int64_t i = 0; i < copies; ++i) out.push_back(page);
    return out;
}

} // namespace

Resolution printerResolution(const model::PrinterConfig& printer) {
    if (printer.resolution.empty()) return {203, 203};
    const std::int64_t x = printer.resolution[0];
    const std::int64_t y = printer.resolution.size() > 1 ? printer.resolution[1] : x;
    return {std::max<std::int64_t>(x, 1), std::max<std::int64_t>(y, 1)};
}

printing::ProcessingOptions processingOptions(const model::PrinterConfig& printer) {
    printing::ProcessingOptions o;
    o.ditherType = printer.ditherType;
    o.threshold = printer.ditherParam;
    o.barcodeAutoThreshold = printer.barcodeAutoThreshold;
    o.barcodeThreshold = printer.barcodeThreshold;
    return o;
}

PDFPrintPipeline::PDFPrintPipeline(std::shared_ptr<const PDFRasterizer> rasterizer,
                                   std::shared_ptr<const printing::ImageProcessor> processor)
    : rasterizer_(std::move(rasterizer)), processor_(std::move(processor)) {}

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
    const model::PrinterConfig& printer, std::optional<std::string_view> media, std::int64_t copies) const {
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
            serverLog("[Print] raw " + language + ": no interpreter result — passing bytes through unchanged");
            return utf8Bytes(raw.text);
        }
        return printLabelImage(*label, generator, printer,
                               "[Print] converting raw " + language + " -> " + printer.language + " via interpreter",
                               true);
    }

    if (const printing::ColourPrinterGenerator* colour = printing::asColourGenerator(generator)) {
        const PDFKitRasterizer rasterizer(true, colourSharpEdges(printer));
        auto images = producePages(document, printer, media, rasterizer, dpi);
        if (!images) return std::unexpected(ConversionError(images.error()));
        auto pages = prepareColourPages(*images, printer);
        if (!pages) return std::unexpected(pages.error());
        auto bytes = colour->generateColour(withCopies(std::move(*pages), copies), printer.makeJobSettings());
        if (!bytes) return std::unexpected(ConversionError(bytes.error()));
        return std::move(*bytes);
    }

    auto images = producePages(document, printer, media, *rasterizer_, dpi);
    if (!images) return std::unexpected(ConversionError(images.error()));
    const printing::ProcessingOptions options = processingOptions(printer);
    std::vector<printing::PrintImage> pages;
    pages.reserve(images->size());
    for (auto& image : *images) {
        auto page = processor_->process(image, options);
        if (!page) return std::unexpected(ConversionError(page.error()));
        pages.push_back(std::move(*page));
        // A grey page is eight times its dots: let it go as soon as it is dithered.
        image = graphics::Image();
    }
    auto bytes = generator.generate(withCopies(std::move(pages), copies), printer.makeJobSettings());
    if (!bytes) return std::unexpected(ConversionError(bytes.error()));
    return std::move(*bytes);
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
        if (label.error() != RawLabelFailure::noBitmap)
            serverLog("[Watch] raw " + std::string(language) + ": no interpreter — sending bytes unchanged");
        return utf8Bytes(text);
    }
    return printLabelImage(*label, generator, printer,
                           "[Watch] converting raw " + std::string(language) + " -> " + printer.language +
                               " via interpreter",
                           false);
}

} // namespace brevanto::server
