#include "BrevantoPrintServer/conversion/ConversionError.h"

namespace brevanto::server {

std::string describe(printing::ImageProcessorError error) { return printing::description(error); }

ConversionError::ConversionError(PDFRasterizerError e) : cause(e), message(describe(e)) {}
ConversionError::ConversionError(printing::ImageProcessorError e) : cause(e), message(describe(e)) {}
ConversionError::ConversionError(printing::GeneratorError e) : cause(e), message(e.message) {}
ConversionError::ConversionError(ColourProfileError e) : cause(e), message(e.description()) {}

} // namespace brevanto::server
