#include "shared-model/AllowedDevice.h"

namespace brevanto::model {

std::optional<AllowedDevice> AllowedDevice::fromJSON(const Json& v) {
    auto d = coding::decodeTolerant<AllowedDevice>(v);
    if (!d) return d;
    // Only a number is a date here; an ISO text written by some other tool
    // counts as no date rather than a wrong one.
    if (auto secs = json::readOptionalDouble(v, "lastSeen")) d->lastSeen = timefmt::fromSecondsSince2001(*secs);
    return d;
}

Json AllowedDevice::toJSON() const {
    Json out = coding::encodeRecord(*this);
    if (lastSeen) out["lastSeen"] = timefmt::secondsSince2001(*lastSeen);
    return out;
}

std::size_t AllowedDevice::hash() const {
    std::size_t seed = coding::hashRecord(*this);
    coding::combine(seed, lastSeen ? 1 : 0);
    if (lastSeen) coding::combine(seed, std::hash<std::int64_t>{}(lastSeen->time_since_epoch().count()));
    return seed;
}

} // namespace brevanto::model
