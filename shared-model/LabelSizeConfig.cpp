/*
 * Decodes a label size all or nothing, so a failed one leaves the default in any record that holds
 * it.
 */
#include "shared-model/LabelSizeConfig.h"

namespace brevanto::model {

std::optional<LabelSizeConfig> LabelSizeConfig::fromJSON(const Json& v) {
    return coding::decodeStrict<LabelSizeConfig>(v);
}
Json LabelSizeConfig::toJSON() const { return coding::encodeRecord(*this); }
std::size_t LabelSizeConfig::hash() const { return coding::hashRecord(*this); }

} // namespace brevanto::model
