#pragma once
// How a job's document becomes the bytes of the printer's command language:
// raw label programs recognised inside a PDF, pages rasterised at the
// printer's resolution, cut into labels by the printer's extraction group,
// dithered and handed to the printer's generator. Nothing here sends, saves
// or records; a caller builds a fresh pipeline and generator per conversion.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BrevantoPrintServer/conversion/ConversionError.h"
#include "BrevantoPrintServer/conversion/PDFRasterizer.h"
#include "BrevantoPrintServer/conversion/RawLabelRendering.h"
#include "BrevantoPrinting/core/PrinterGenerator.h"
#include "platform/graphics/PageBudget.h"
#include "platform/vision/BarcodeDetector.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

using Bytes = printing::Bytes;

// The printer's x and y resolution: the first entry, the second (or the first
// again), each at least 1; 203 × 203 for an empty list.
Resolution printerResolution(const model::PrinterConfig& printer);

// The printer's dithering settings.
printing::ProcessingOptions processingOptions(const model::PrinterConfig& printer);

// The barcodes the dithering found on one image of a conversion, as the
// detector gives their boxes (fractions of the image, origin at its bottom
// left), and where the image came from: the document's page (from 0) and,
// for a label cut from it, the index of its extraction region.
struct FoundBarcodes {
    int page = 0;
    std::optional<std::size_t> region;
    std::vector<vision::NormalisedRect> boxes;
};

// Where a long job's bytes go as they are made, so it is never held whole.
struct CommandSink {
    // Gets the bytes in order. It may throw to stop the conversion; the
    // exception passes through convertForPrinter.
    std::function<void(std::span<const std::uint8_t>)> take;
    // The most bytes held between pages: a few label pages' worth, so a
    // label job is never split, while a long document's bytes leave as it
    // goes.
    std::size_t held = std::size_t{4} << 20;
};

class PDFPrintPipeline final {
public:
    // Page memory is taken from `budget`, the process's PageBudget when null.
    PDFPrintPipeline(std::shared_ptr<const PDFRasterizer> rasterizer,
                     std::shared_ptr<const printing::ImageProcessor> processor,
                     graphics::PageBudget* budget = nullptr);
    // A grey rasteriser without sharp edges and the dithering processor: what
    // every conversion starts from.
    static PDFPrintPipeline makeDefault();

    const PDFRasterizer& rasterizer() const { return *rasterizer_; }
    const printing::ImageProcessor& processor() const { return *processor_; }

    // One job document (a PDF) in, the printer's command bytes out. `copies`
    // of 2 or more repeats each page that many times before the next. A page
    // of more than pdf::maxPagePixels dots fails the conversion, and the
    // memory of its pages waits for the page budget. `found`, when given,
    // gets the barcodes of every image the processor looked at, in order.
    // `sink`, when given, gets the job's bytes while its pages are still
    // converting once they grow past its bound, and the bytes returned are
    // the rest (all of them for a smaller job, or one whose generator needs
    // every page at once).
    std::expected<Bytes, ConversionError> convertForPrinter(std::span<const std::uint8_t> document,
                                                            const printing::PrinterGenerator& generator,
                                                            const model::PrinterConfig& printer,
                                                            std::optional<std::string_view> media,
                                                            std::int64_t copies,
                                                            std::vector<FoundBarcodes>* found = nullptr,
                                                            const CommandSink* sink = nullptr) const;

    // A raw command file whose language the caller knows; `sourceDPI` is the
    // resolution it was written for, when it is to be rescaled.
    std::expected<Bytes, ConversionError> convertRawFileForPrinter(std::string_view language, std::string_view text,
                                                                   const printing::PrinterGenerator& generator,
                                                                   const model::PrinterConfig& printer,
                                                                   std::optional<std::int64_t> sourceDPI) const;

    // The images to print: the rasterised pages, or the labels the printer's
    // extraction group for `media` cuts from them (page by page, region by
    // region) when that gives any.
    std::expected<PageImages, PDFRasterizerError> producePages(std::span<const std::uint8_t> document,
                                                              const model::PrinterConfig& printer,
                                                              std::optional<std::string_view> media,
                                                              const PDFRasterizer& rasterizer,
                                                              Resolution resolution) const;

private:
    std::expected<Bytes, ConversionError> printLabelImage(const graphics::Image& label,
                                                          const printing::PrinterGenerator& generator,
                                                          const model::PrinterConfig& printer,
                                                          std::string_view logLine, bool logFirst) const;

    std::shared_ptr<const PDFRasterizer> rasterizer_;
    std::shared_ptr<const printing::ImageProcessor> processor_;
    graphics::PageBudget* budget_;
};

} // namespace brevanto::server
