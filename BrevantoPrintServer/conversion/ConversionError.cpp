/*
 * Gathers the errors of the separate conversion steps into one type, keeping the typed error as
 * the cause and fixing its text at construction, so the job history needs no knowledge of the
 * step.
 */
#include "BrevantoPrintServer/conversion/ConversionError.h"

#include <new>

namespace brevanto::server {

std::string describe(printing::ImageProcessorError error) { return printing::description(error); }

ConversionError::ConversionError(PDFRasterizerError e) : cause(e), message(describe(e)) {}
ConversionError::ConversionError(printing::ImageProcessorError e) : cause(e), message(describe(e)) {}
ConversionError::ConversionError(printing::GeneratorError e) : cause(e), message(e.message) {}
ConversionError::ConversionError(ColourProfileError e) : cause(e), message(e.description()) {}

std::string unexpectedFailureMessage(const std::exception& e) {
    // The pointer form of the cast gives null for other exceptions instead of throwing, and it
    // also matches types derived from bad_alloc.
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "The server ran out of memory while preparing the job.";
    return "The job couldn't be prepared for the printer: the server ran into an error of its own.";
}

} // namespace brevanto::server
