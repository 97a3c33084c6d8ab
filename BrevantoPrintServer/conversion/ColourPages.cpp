#include "BrevantoPrintServer/conversion/ColourPages.h"

#include "platform/json/Json.h"

namespace brevanto::server {

bool colourSharpEdges(const model::PrinterConfig& printer) {
    auto quality = json::parse(printer.colourQuality);
    if (!quality || !quality->is_object()) return false;
    return json::readBool(*quality, "sharpEdges", false);
}

std::expected<std::vector<printing::ColourImage>, ConversionError> prepareColourPages(
    const PageImages& pages, const model::PrinterConfig&) {
    std::vector<printing::ColourImage> out;
    out.reserve(pages.size());
    for (const auto& page : pages) {
        auto colour = printing::ColourImage::fromImage(page);
        if (!colour)
            return std::unexpected(ConversionError(printing::GeneratorError{
                printing::GeneratorErrorCode::imageEncodingFailed, "A page could not be encoded for the printer.", {}, 0}));
        out.push_back(std::move(*colour));
    }
    return out;
}

} // namespace brevanto::server
