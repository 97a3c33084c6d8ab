#pragma once
// Why a document could not be turned into printer commands: the rasteriser's,
// the dithering's or the generator's own error, passed on unchanged, with the
// text the job history shows.
#include <string>
#include <variant>

#include "BrevantoPrintServer/conversion/PDFRasterizer.h"
#include "BrevantoPrinting/core/GeneratorError.h"
#include "BrevantoPrinting/core/ProcessingOptions.h"

namespace brevanto::server {

struct ConversionError {
    std::variant<PDFRasterizerError, printing::ImageProcessorError, printing::GeneratorError> cause;
    std::string message;

    ConversionError(PDFRasterizerError e);
    ConversionError(printing::ImageProcessorError e);
    ConversionError(printing::GeneratorError e);

    bool operator==(const ConversionError&) const = default;
};

std::string describe(printing::ImageProcessorError error);

} // namespace brevanto::server
