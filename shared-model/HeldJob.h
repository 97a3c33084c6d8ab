#pragma once
// A job the server holds back: from a device not yet approved, or for a
// printer that is offline. Stored as held/<id>.json beside its document
// bytes in held/<documentFile>.
#include "platform/time/Time.h"
#include "shared-model/RecordCoding.h"
#include "shared-model/UUID.h"

namespace brevanto::model {

struct HeldJob {
    std::string id = makeUUIDString();
    std::optional<std::string> mac;
    std::optional<std::string> ip;
    std::optional<std::string> userName;
    std::string jobName = "Print Job";
    std::string printerID;
    std::optional<std::string> media;
    std::string documentFile;
    // Stored as ISO-8601 in whole seconds; a missing or other form reads as
    // the time of reading.
    timefmt::TimePoint createdAt = timefmt::Clock::now();
    std::optional<std::string> holdReason; // absent: device not approved; "offline"
    std::optional<std::string> recordID;   // history record of an offline hold
    std::optional<std::int32_t> ippJobID;
    std::optional<std::int64_t> copies;

    bool isOffline() const { return holdReason && *holdReason == "offline"; }

    // Fails only when the value is not a JSON object.
    static std::optional<HeldJob> fromJSON(const Json& v);
    // Optional fields are written only when present.
    Json toJSON() const;
    std::size_t hash() const;
    friend bool operator==(const HeldJob&, const HeldJob&) = default;

    // The fields other than createdAt, which has its own stored form.
    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("id", s.id);
        f("mac", s.mac);
        f("ip", s.ip);
        f("userName", s.userName);
        f("jobName", s.jobName);
        f("printerID", s.printerID);
        f("media", s.media);
        f("documentFile", s.documentFile);
        f("holdReason", s.holdReason);
        f("recordID", s.recordID);
        f("ippJobID", s.ippJobID);
        f("copies", s.copies);
    }
};

} // namespace brevanto::model
