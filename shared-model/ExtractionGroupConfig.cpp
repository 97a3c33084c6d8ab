/*
 * Codes and hashes both extraction records through the shared record helpers, which work from each
 * type's forEachField.
 */
#include "shared-model/ExtractionGroupConfig.h"

namespace brevanto::model {

std::optional<ExtractionRegionConfig> ExtractionRegionConfig::fromJSON(const Json& v) {
    return coding::decodeTolerant<ExtractionRegionConfig>(v);
}
Json ExtractionRegionConfig::toJSON() const { return coding::encodeRecord(*this); }
std::size_t ExtractionRegionConfig::hash() const { return coding::hashRecord(*this); }

std::optional<ExtractionGroupConfig> ExtractionGroupConfig::fromJSON(const Json& v) {
    // The regions are listed as a field like the others, so this one call reads the nested records
    // too.
    return coding::decodeTolerant<ExtractionGroupConfig>(v);
}
Json ExtractionGroupConfig::toJSON() const { return coding::encodeRecord(*this); }
std::size_t ExtractionGroupConfig::hash() const { return coding::hashRecord(*this); }

} // namespace brevanto::model
