/*
 * Converts move regions to and from JSON, singly as tolerant records and as the list text kept in
 * an action's parameters.
 */
#include "shared-model/MoveRegion.h"

namespace brevanto::model {

std::optional<MoveRegion> MoveRegion::fromJSON(const Json& v) { return coding::decodeTolerant<MoveRegion>(v); }
Json MoveRegion::toJSON() const { return coding::encodeRecord(*this); }
std::size_t MoveRegion::hash() const { return coding::hashRecord(*this); }

std::vector<MoveRegion> MoveRegion::decodeList(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed) return {};
    // The null pointer only selects the vector overload by its type; it is never dereferenced.
    auto list = coding::decodeValue(*parsed, static_cast<std::vector<MoveRegion>*>(nullptr));
    return list ? std::move(*list) : std::vector<MoveRegion>{};
}

std::string MoveRegion::encodeList(const std::vector<MoveRegion>& regions) {
    return json::writeCompact(coding::encodeValue(regions));
}

} // namespace brevanto::model
