/*
 * Reads an extraction key by key, but a labelSize lacking one of its four keys falls back whole,
 * not in part.
 */
#include "shared-model/LabelExtractionConfig.h"

namespace brevanto::model {

std::optional<LabelExtractionConfig> LabelExtractionConfig::fromJSON(const Json& v) {
    return coding::decodeTolerant<LabelExtractionConfig>(v);
}
Json LabelExtractionConfig::toJSON() const { return coding::encodeRecord(*this); }
std::size_t LabelExtractionConfig::hash() const { return coding::hashRecord(*this); }

} // namespace brevanto::model
