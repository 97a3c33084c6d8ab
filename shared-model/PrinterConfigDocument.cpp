#include "shared-model/PrinterConfigDocument.h"

namespace brevanto::model {

std::optional<PrinterConfigDocument> PrinterConfigDocument::fromJSON(const Json& v) {
    return coding::decodeTolerant<PrinterConfigDocument>(v);
}

std::expected<PrinterConfigDocument, std::string> PrinterConfigDocument::decode(std::string_view bytes) {
    auto parsed = json::parse(bytes);
    if (!parsed) return std::unexpected(std::string("The data is not valid JSON."));
    if (!parsed->is_object())
        return std::unexpected("Expected a JSON object at the top level but found " + std::string(parsed->type_name()) +
                               ".");
    return *fromJSON(*parsed);
}

Json PrinterConfigDocument::toJSON() const { return coding::encodeRecord(*this); }

std::string PrinterConfigDocument::encode() const { return json::writePretty(toJSON()) + "\n"; }

} // namespace brevanto::model
