/*
 * Passes inbox jobs to and from JSON through the shared record helpers.
 */
#include "shared-model/InboxJob.h"

namespace brevanto::model {

std::optional<InboxJob> InboxJob::fromJSON(const Json& v) { return coding::decodeTolerant<InboxJob>(v); }
Json InboxJob::toJSON() const { return coding::encodeRecord(*this); }

} // namespace brevanto::model
