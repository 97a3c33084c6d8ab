/*
 * Reads, writes and hashes a watched folder record by passing it whole to the shared record coding
 * functions.
 */
#include "shared-model/WatchedFolderConfig.h"

namespace brevanto::model {

std::optional<WatchedFolderConfig> WatchedFolderConfig::fromJSON(const Json& v) {
    return coding::decodeTolerant<WatchedFolderConfig>(v);
}
Json WatchedFolderConfig::toJSON() const { return coding::encodeRecord(*this); }
std::size_t WatchedFolderConfig::hash() const { return coding::hashRecord(*this); }

} // namespace brevanto::model
