#pragma once
// Jobs opened by Create-Job that wait for their documents. One map for the
// whole process (documents may arrive on any connection), guarded by one
// lock that is held only for the map work itself: never while a store, the
// log or the print road is called.
//
// The documents live in memory, so the map is bounded: a total of document
// bytes, a number of entries, and an idle time after which an entry whose
// sender went away is dropped (its job is then canceled by the caller).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BrevantoPrintServer/ipp/DeviceIdentity.h"
#include "BrevantoPrintServer/jobs/JobStore.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

struct PendingJob {
    JobStore::Job job;
    bool named = false;            // the job's name is the Create-Job's job-name
    model::PrinterConfig config;   // chosen at Create-Job, not chosen again
    ipp::DeviceIdentity identity;  // the Create-Job's sender
    std::optional<std::string> media;
    int copies = 1;
    std::string document;          // the Send-Document payloads in arrival order
};

// The same device: by MAC when both sides know theirs, else by IP address.
bool isSameSender(const ipp::DeviceIdentity& a, const ipp::DeviceIdentity& b);

class PendingJobs {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::size_t maxTotalBytes = std::size_t{256} * 1024 * 1024;
        std::size_t maxEntries = 1000;
        // One sender may not take the whole map from everyone else.
        std::size_t maxEntriesPerSender = 100;
        std::chrono::seconds idleLimit{30 * 60};
    };

    struct Append {
        enum class Outcome {
            noEntry,      // no such job waits (finished, canceled, never opened)
            refused,      // another sender, not approved: the entry is untouched
            tooLarge,     // over the byte limit: the entry was dropped (in `entry`)
            stored,       // appended, more documents to come
            last,         // the last document: the entry was taken out (in `entry`)
        };
        Outcome outcome = Outcome::noEntry;
        std::optional<PendingJob> entry;
    };

    PendingJobs();
    explicit PendingJobs(Limits limits, std::function<Clock::time_point()> now = {});
    PendingJobs(const PendingJobs&) = delete;
    PendingJobs& operator=(const PendingJobs&) = delete;

    // The process's map.
    static PendingJobs& shared();

    const Limits& limits() const { return limits_; }

    // Stores the entry under its job id (an entry with that id is replaced).
    // False, storing nothing, when the map already holds maxEntries others,
    // or maxEntriesPerSender others of the entry's sender.
    bool add(PendingJob entry);

    // Appends one Send-Document payload. The payload is accepted from the
    // Create-Job's own sender, or from any sender when `senderApproved`.
    // Look-up, append and store or removal are one step under the lock.
    Append append(std::int32_t jobID, std::string_view bytes, bool lastDocument, const ipp::DeviceIdentity& sender,
                  bool senderApproved);

    // Takes the entry out (Cancel-Job).
    std::optional<PendingJob> take(std::int32_t jobID);
    // The Create-Job's sender of a waiting job.
    std::optional<ipp::DeviceIdentity> senderOf(std::int32_t jobID);

    // Takes out every entry without a document for longer than the idle limit.
    std::vector<PendingJob> takeExpired();

    std::size_t size();
    std::size_t totalBytes();

private:
    struct Slot {
        PendingJob entry;
        Clock::time_point lastActivity;
    };

    Limits limits_;
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::map<std::int32_t, Slot> slots_; // guarded by mutex_
    std::size_t totalBytes_ = 0;         // guarded by mutex_
};

} // namespace brevanto::server
