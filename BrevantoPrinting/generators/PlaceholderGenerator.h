#pragma once
// Stands for a command language that has no generator: every job fails with
// "The command language '<language>' is not supported yet." rather than
// printing something the printer would not understand.
#include <string>

#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

class PlaceholderGenerator : public PrinterGenerator {
public:
    // `language` as the caller gave it to the factory (not upper-cased).
    explicit PlaceholderGenerator(std::string language) : language_(std::move(language)) {}

    const std::string& language() const { return language_; }

    // Logs "[Generator] Command language '<language>' is not implemented yet."
    // and fails with GeneratorErrorCode::unsupportedLanguage; the pages and
    // options are not looked at.
    GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) const override;

private:
    std::string language_;
};

} // namespace brevanto::printing
