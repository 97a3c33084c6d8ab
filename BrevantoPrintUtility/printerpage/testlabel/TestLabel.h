#pragma once
// The built-in test label: a border, millimetre rulers with centimetre
// numbers, a caption naming the printer, five grey swatches and a target
// circle, drawn at any size and resolution and handed over as a one-bit page
// that every command-language generator takes. The settings page's test
// print, its label preview and the setup assistant all start from
// testLabelSpec, so a printer's test label is the same wherever it is made.
// No widgets: QtGui only for the preview image.
#include <QImage>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "BrevantoPrinting/core/PrintImage.h"
#include "BrevantoPrinting/core/PrinterGenerator.h"
#include "platform/graphics/Image.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::utility {

// A label size in hundredths of a millimetre.
struct TestLabelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// What renderTestLabel is called with for one printer and size.
struct TestLabelSpec {
    std::int64_t width = 0;  // dots
    std::int64_t height = 0; // dots
    double dpiX = 203;
    double dpiY = 203;
    std::string caption; // "<name> · <language> · <dpiX> dpi"
};

// The printer's resolution (203 × 203 when it has none), the size in dots
// (50.8 × 25.4 mm without a size; rounded half away from zero, at least 8
// dots a side) and the caption.
TestLabelSpec testLabelSpec(const model::PrinterConfig& config, std::optional<TestLabelSize> size);

// The label drawn at width × height dots, rx × ry dots per inch. None when a
// side is below 8 dots or past the drawing library's 32,767, or a resolution
// is not a positive number.
std::optional<printing::PrintImage> renderTestLabel(std::int64_t width, std::int64_t height, std::string_view caption,
                                                    double rx, double ry);
inline std::optional<printing::PrintImage> renderTestLabel(const TestLabelSpec& spec) {
    return renderTestLabel(spec.width, spec.height, spec.caption, spec.dpiX, spec.dpiY);
}

// The same label as a one-page PDF of its size in points, drawn in lines,
// text and greys rather than dots: what a network printer's test print
// hands the print server, which renders and dithers it as any job. None
// where renderTestLabel gives none.
std::optional<std::string> renderTestLabelPDF(std::int64_t width, std::int64_t height, std::string_view caption,
                                              double rx, double ry);
inline std::optional<std::string> renderTestLabelPDF(const TestLabelSpec& spec) {
    return renderTestLabelPDF(spec.width, spec.height, spec.caption, spec.dpiX, spec.dpiY);
}

// The 4 × 4 ordered-dither matrix of the test label.
const std::array<std::array<std::uint8_t, 4>, 4>& testLabelDitherMatrix();

// The last step of renderTestLabel, open for tests: 8-bit grey samples to
// one bit per dot. Below 8 is black, above 247 white, and between them a
// dot is black when its matrix cell is below (255 − sample) ÷ 16.
printing::PrintImage packTestLabel(const graphics::Image& grey);

// The page as the printer's command set prints it, with the printer's own
// options; the generator's error when it refuses.
printing::GeneratorResult encodeTestLabel(const model::PrinterConfig& config, const printing::PrintImage& page);

// A one-bit page as a grey image of the same size: black dots 0, white 255.
// A null image for a page without dots or with a bitmap shorter than its
// size says.
QImage makePreviewImage(const printing::PrintImage& page);

} // namespace brevanto::utility
