/*
 * Keeps jobs that were created before their documents arrived, gathering the bytes until the last
 * one comes. An entry leaves by its last document, by growing too large, by take() or by idling
 * too long, and is then handed to the caller. All access goes through one mutex, and totalBytes_
 * must equal the sum of the stored documents, so each path that adds or removes bytes adjusts it.
 */
#include "BrevantoPrintServer/road/PendingJobs.h"

namespace brevanto::server {

// With a MAC on both sides the IP is ignored: the same IP with different MACs is two senders. If
// either lacks a MAC, both need an equal IP; with nothing to compare the answer is false.
bool isSameSender(const ipp::DeviceIdentity& a, const ipp::DeviceIdentity& b) {
    if (a.mac && b.mac) return *a.mac == *b.mac;
    return a.ip && b.ip && *a.ip == *b.ip;
}

PendingJobs::PendingJobs() : PendingJobs(Limits{}) {}

PendingJobs::PendingJobs(Limits limits, std::function<Clock::time_point()> now)
    : limits_(limits), now_(std::move(now)) {
    if (!now_) now_ = [] { return Clock::now(); };
}

PendingJobs& PendingJobs::shared() {
    static PendingJobs jobs;
    return jobs;
}

// Returns false with nothing changed when a new id finds the table or its sender's share full. An
// id already present replaces its entry and skips both limits, as the count does not grow.
bool PendingJobs::add(PendingJob entry) {
    const auto now = now_();
    std::lock_guard lock(mutex_);
    const std::int32_t id = entry.job.id;
    auto it = slots_.find(id);
    if (it == slots_.end() && slots_.size() >= limits_.maxEntries) return false;
    if (it == slots_.end()) {
        std::size_t fromSender = 0;
        for (const auto& [otherID, slot] : slots_)
            fromSender += isSameSender(slot.entry.identity, entry.identity) ? 1 : 0;
        if (fromSender >= limits_.maxEntriesPerSender) return false;
    }
    if (it != slots_.end()) {
        totalBytes_ -= it->second.entry.document.size();
        slots_.erase(it);
    }
    // The size is taken before the entry is moved into its slot, after which it could no longer be
    // relied on.
    totalBytes_ += entry.document.size();
    slots_.emplace(id, Slot{std::move(entry), now});
    return true;
}

PendingJobs::Append PendingJobs::append(std::int32_t jobID, std::string_view bytes, bool lastDocument,
                                        const ipp::DeviceIdentity& sender, bool senderApproved) {
    const auto now = now_();
    Append result;
    std::lock_guard lock(mutex_);
    auto it = slots_.find(jobID);
    if (it == slots_.end()) return result;
    Slot& slot = it->second;
    if (!senderApproved && !isSameSender(sender, slot.entry.identity)) {
        result.outcome = Append::Outcome::refused;
        return result;
    }
    // Compares with the room left, so no sum can overflow: with a limit of 100 and 90 stored, 10
    // bytes fit and 11 do not. Too much ends the whole job, and its entry goes back to the caller.
    if (bytes.size() > limits_.maxTotalBytes - totalBytes_) {
        totalBytes_ -= slot.entry.document.size();
        result.outcome = Append::Outcome::tooLarge;
        result.entry = std::move(slot.entry);
        slots_.erase(it);
        return result;
    }
    slot.entry.document.append(bytes);
    totalBytes_ += bytes.size();
    // Each document accepted restarts the idle time, so a slow sender keeps its job as long as
    // documents keep coming.
    slot.lastActivity = now;
    if (!lastDocument) {
        result.outcome = Append::Outcome::stored;
        return result;
    }
    totalBytes_ -= slot.entry.document.size();
    result.outcome = Append::Outcome::last;
    result.entry = std::move(slot.entry);
    slots_.erase(it);
    return result;
}

std::optional<PendingJob> PendingJobs::take(std::int32_t jobID) {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(jobID);
    if (it == slots_.end()) return std::nullopt;
    totalBytes_ -= it->second.entry.document.size();
    PendingJob entry = std::move(it->second.entry);
    slots_.erase(it);
    return entry;
}

std::optional<ipp::DeviceIdentity> PendingJobs::senderOf(std::int32_t jobID) {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(jobID);
    if (it == slots_.end()) return std::nullopt;
    return it->second.entry.identity;
}

std::vector<PendingJob> PendingJobs::takeExpired() {
    const auto now = now_();
    std::vector<PendingJob> expired;
    std::lock_guard lock(mutex_);
    for (auto it = slots_.begin(); it != slots_.end();) {
        // Reaching the limit exactly counts as expired. erase() returns the next position, so the
        // iterator advances only when an entry stays.
        if (now - it->second.lastActivity >= limits_.idleLimit) {
            totalBytes_ -= it->second.entry.document.size();
            expired.push_back(std::move(it->second.entry));
            it = slots_.erase(it);
        } else {
            ++it;
        }
    }
    return expired;
}

std::size_t PendingJobs::size() {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

std::size_t PendingJobs::totalBytes() {
    std::lock_guard lock(mutex_);
    return totalBytes_;
}

} // namespace brevanto::server
