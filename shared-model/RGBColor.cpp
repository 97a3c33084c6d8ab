/*
 * Converts an icon colour to and from JSON; one unreadable component rejects all three, so colours
 * never mix.
 */
#include "shared-model/RGBColor.h"

namespace brevanto::model {

std::optional<RGBColor> RGBColor::fromJSON(const Json& v) { return coding::decodeStrict<RGBColor>(v); }
Json RGBColor::toJSON() const { return coding::encodeRecord(*this); }
std::size_t RGBColor::hash() const { return coding::hashRecord(*this); }

} // namespace brevanto::model
