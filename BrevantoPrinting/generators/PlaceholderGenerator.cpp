/*
 * Refuses every job, even one without pages: the language name is logged, then returned inside the
 * error, and no output bytes are produced.
 */
#include "BrevantoPrinting/generators/PlaceholderGenerator.h"

#include "BrevantoPrinting/core/BrevantoPrintingLog.h"

namespace brevanto::printing {

GeneratorResult PlaceholderGenerator::generate(const std::vector<PrintImage>&, const PrinterOptions&) const {
    BrevantoPrintingLog::log("[Generator] Command language '" + language_ + "' is not implemented yet.");
    return std::unexpected(GeneratorError::unsupportedLanguage(language_));
}

} // namespace brevanto::printing
