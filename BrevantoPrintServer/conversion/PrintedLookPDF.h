#pragma once
// The PDF that shows what the printer prints: a raw label program drawn as
// its label, the labels an extraction group cuts from the pages, or else the
// job's own PDF. None of these fail: every problem gives the input back.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"
#include "BrevantoPrintServer/conversion/RawLabel.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

// The job's document as it will look printed.
std::string renderPrintedLookPDF(std::span<const std::uint8_t> document, const model::PrinterConfig& printer,
                                 std::optional<std::string_view> media);

// A raw command file as a one-page PDF, interpreted at `sourceDPI` and
// rescaled to the printer when given; the text itself when no label comes out.
std::string renderRawToPDF(std::string_view language, std::string_view text, const model::PrinterConfig& printer,
                           std::optional<std::int64_t> sourceDPI);

// One page per label cut by the printer's extraction group for `media`, every
// page the size of the group's first region; none without a group or when
// the pages cannot be read.
std::optional<std::string> renderExtractedLabelsPDF(std::span<const std::uint8_t> document,
                                                    const model::PrinterConfig& printer,
                                                    std::optional<std::string_view> media);

// Barcode boxes by page index (from 0) of a PDF, as the detector gives them:
// fractions of the page as shown, origin at its bottom left.
using PageBoxes = std::map<int, std::vector<vision::NormalisedRect>>;

// Where the barcodes a conversion of `document` found lie on the pages of
// `printedLook`, its printed-look PDF: the job's own pages, or one page per
// label cut from them. Nothing when the conversion did not look, or the
// printed look is not made of the images it looked at (a raw label program
// drawn as its label, say).
PageBoxes barcodesOnPrintedLook(const std::vector<FoundBarcodes>& found, std::string_view document,
                                std::string_view printedLook, const model::PrinterConfig& printer,
                                std::optional<std::string_view> media);

// The label drawn on one page of widthDots × heightDots at its resolution;
// none when it cannot be drawn (it exceeds the label limits, for one).
std::optional<std::string> drawLabelAsPDF(const RawLabel& label);

} // namespace brevanto::server
