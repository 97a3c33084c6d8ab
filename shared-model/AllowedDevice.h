#pragma once
// A client device known to the server's access check.
#include "platform/time/Time.h"
#include "shared-model/RecordCoding.h"
#include "shared-model/UUID.h"

namespace brevanto::model {

struct AllowedDevice {
    std::string id = makeUUIDString();
    std::string mac;   // compared with the sender's MAC ignoring case
    std::string name;
    bool enabled = true; // false: known but not approved
    // Stored as a number of seconds since 2001-01-01 UTC, only when present.
    std::optional<timefmt::TimePoint> lastSeen;

    static std::optional<AllowedDevice> fromJSON(const Json& v);
    Json toJSON() const;
    std::size_t hash() const;
    friend bool operator==(const AllowedDevice&, const AllowedDevice&) = default;

    // The fields other than the date, which has its own stored form.
    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("id", s.id);
        f("mac", s.mac);
        f("name", s.name);
        f("enabled", s.enabled);
    }
};

} // namespace brevanto::model
