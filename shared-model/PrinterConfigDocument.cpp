/*
 * Loads and saves the whole configuration text. Decoding parses first, then checks for an object
 * at the top, and only then reads keys tolerantly, so a bad key costs its default and not the
 * document.
 */
#include "shared-model/PrinterConfigDocument.h"

namespace brevanto::model {

std::optional<PrinterConfigDocument> PrinterConfigDocument::fromJSON(const Json& v) {
    return coding::decodeTolerant<PrinterConfigDocument>(v);
}

std::expected<PrinterConfigDocument, std::string> PrinterConfigDocument::decode(std::string_view bytes) {
    auto parsed = json::parseReportingErrors(bytes);
    if (!parsed) return std::unexpected("The data is not valid JSON: " + parsed.error().describe());
    if (!parsed->is_object())
        // Where the value that is not an object begins.
        return std::unexpected(json::ParseError::at(bytes, bytes.find_first_not_of(" \t\r\n"),
                                                    "Expected a JSON object at the top level but found " +
                                                        std::string(parsed->type_name()) + ".")
                                   .describe());
    // Tolerant decoding yields nothing only for a non-object, ruled out above, so the result can
    // be dereferenced.
    return *fromJSON(*parsed);
}

Json PrinterConfigDocument::toJSON() const { return coding::encodeRecord(*this); }

std::string PrinterConfigDocument::encode() const { return json::writePretty(toJSON()) + "\n"; }

} // namespace brevanto::model
