#include "shared-model/PrintActionConfig.h"

namespace brevanto::model {

std::optional<PrintActionConfig> PrintActionConfig::fromJSON(const Json& v) {
    return coding::decodeTolerant<PrintActionConfig>(v);
}
Json PrintActionConfig::toJSON() const { return coding::encodeRecord(*this); }
std::size_t PrintActionConfig::hash() const { return coding::hashRecord(*this); }

} // namespace brevanto::model
