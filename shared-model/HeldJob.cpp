/*
 * Codes held jobs through the shared record helpers and handles createdAt separately, since
 * forEachField leaves it out.
 */
#include "shared-model/HeldJob.h"

namespace brevanto::model {

std::optional<HeldJob> HeldJob::fromJSON(const Json& v) {
    auto job = coding::decodeTolerant<HeldJob>(v);
    if (!job) return job;
    // Missing or unparsable text leaves the time set at construction.
    if (auto text = json::readOptionalString(v, "createdAt"))
        if (auto t = timefmt::parseISO8601(*text)) job->createdAt = *t;
    return job;
}

Json HeldJob::toJSON() const {
    Json out = coding::encodeRecord(*this);
    out["createdAt"] = timefmt::iso8601(createdAt);
    return out;
}

std::size_t HeldJob::hash() const {
    std::size_t seed = coding::hashRecord(*this);
    // Mixes in the full clock count, finer than the stored seconds.
    coding::combine(seed, std::hash<std::int64_t>{}(createdAt.time_since_epoch().count()));
    return seed;
}

} // namespace brevanto::model
