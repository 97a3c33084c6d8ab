#pragma once
// Why a document could not be turned into printer commands: the rasteriser's,
// the dithering's, the colour path's or the generator's own error, passed on
// unchanged, with the text the job history shows.
#include <exception>
#include <string>
#include <variant>

#include "BrevantoPrintServer/conversion/ColourProfileError.h"
#include "BrevantoPrintServer/conversion/PDFRasterizer.h"
#include "BrevantoPrintServer/conversion/RawLabelRendering.h"
#include "BrevantoPrinting/core/GeneratorError.h"
#include "BrevantoPrinting/core/ProcessingOptions.h"

namespace brevanto::server {

// A document beyond what the server lets one conversion take: a page with
// more dots than any label, or pages that need more memory at once than the
// server keeps for pages in flight.
enum class ConversionLimit { pageTooLarge, pageMemory };

struct ConversionError {
    // A raw program for a printer of another language that could not be
    // redrawn: sent as it is, it would print as text or not at all.
    std::variant<PDFRasterizerError, printing::ImageProcessorError, printing::GeneratorError, ConversionLimit,
                 ColourProfileError, RawLabelFailure>
        cause;
    std::string message;

    ConversionError(ConversionLimit e, std::string text) : cause(e), message(std::move(text)) {}
    ConversionError(RawLabelFailure e, std::string text) : cause(e), message(std::move(text)) {}
    ConversionError(PDFRasterizerError e);
    ConversionError(printing::ImageProcessorError e);
    ConversionError(printing::GeneratorError e);
    ConversionError(ColourProfileError e);

    bool operator==(const ConversionError&) const = default;
};

std::string describe(printing::ImageProcessorError error);

// What a job's record says of an exception nothing on the road expected (a
// memory allocation that failed, a library that threw): a sentence, never the
// exception's own words, which name a type or a library's internals and
// belong in the log.
std::string unexpectedFailureMessage(const std::exception& e);

} // namespace brevanto::server
