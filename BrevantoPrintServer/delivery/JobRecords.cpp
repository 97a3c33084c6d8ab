/*
 * Keeps a job's history record in step with its printing and remembers what last went wrong on
 * each printer. Beginning a job hands back a record, which the caller later passes to the
 * completed or the failed call; both save it first and then clear or set the printer's entry in
 * the shared error table. Action issues are attached by record id to whatever the history holds at
 * that moment, not to the caller's copy.
 */
#include "BrevantoPrintServer/delivery/JobRecords.h"

#include "shared-model/UUID.h"

namespace brevanto::server {

LastDeliveryErrors& LastDeliveryErrors::shared() {
    static LastDeliveryErrors table;
    return table;
}

void LastDeliveryErrors::set(std::string_view printerID, std::string_view message) {
    std::lock_guard lock(mutex_);
    messages_.insert_or_assign(std::string(printerID), std::string(message));
}

void LastDeliveryErrors::remove(std::string_view printerID) {
    std::lock_guard lock(mutex_);
    // The map's transparent comparison lets the view be looked up without building a string. A
    // printer without an entry is left as it is.
    if (auto it = messages_.find(printerID); it != messages_.end()) messages_.erase(it);
}

// Returns a copy, because a reference into the map could be changed or erased by another thread
// once the lock is released.
std::optional<std::string> LastDeliveryErrors::read(std::string_view printerID) const {
    std::lock_guard lock(mutex_);
    auto it = messages_.find(printerID);
    if (it == messages_.end()) return std::nullopt;
    return it->second;
}

JobRecords::JobRecords()
    : JobRecords(JobHistoryStore::shared(), JobActionLog::shared(), LastDeliveryErrors::shared()) {}

// Holds references only, so the store, log and table must outlive this object.
JobRecords::JobRecords(JobHistoryStore& store, JobActionLog& actionLog, LastDeliveryErrors& errors, WallClock now)
    : store_(store), actionLog_(actionLog), errors_(errors), now_(std::move(now)) {
    // Calling an empty std::function throws, so a missing clock is replaced here and the other
    // methods can call now_ unchecked.
    if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
}

JobRecord JobRecords::beginJobRecord(std::string_view name, const model::PrinterConfig& printer,
                                     std::optional<std::string_view> existingID) {
    if (existingID) {
        // An id no longer in the history falls through to a new record with a fresh id, so callers
        // must go on with the returned record's id, not the one they passed. A reopened record
        // keeps its attempts and submission time.
        if (auto found = store_.findRecord(*existingID)) {
            found->state = JobRecord::State::printing;
            found->reason.clear();
            found->message.clear();
            store_.upsert(*found, files::Durability::unsynced);
            return *found;
        }
    }
    JobRecord record;
    record.id = model::makeUUIDString();
    record.printerID = printer.id;
    record.printerName = printer.name;
    record.name = std::string(name);
    // The history keeps whole seconds; the returned record matches what was saved.
    record.submitted = std::chrono::floor<std::chrono::seconds>(now_());
    record.state = JobRecord::State::printing;
    record.attempts = 0;
    store_.upsert(record, files::Durability::unsynced);
    return record;
}

void JobRecords::recordJobCompleted(const JobRecord& record, std::int64_t attempts,
                                    std::optional<std::span<const std::uint8_t>> payload,
                                    const std::filesystem::path* payloadFile) {
    JobRecord done = record;
    // A reprint copy named by an earlier run is dropped first; without a payload the completed
    // record has none.
    done.reprintFile = std::nullopt;
    if (payload) {
        std::string_view bytes(reinterpret_cast<const char*>(payload->data()), payload->size());
        // Stored before the upsert below, so that the saved record already carries the result.
        done.reprintFile = store_.storeReprintPayload(bytes, record.id, payloadFile);
    }
    done.state = JobRecord::State::completed;
    done.finished = std::chrono::floor<std::chrono::seconds>(now_());
    done.reason.clear();
    done.message.clear();
    done.attempts = attempts;
    done.payloadFile = std::nullopt;
    store_.upsert(done);
    errors_.remove(record.printerID);
}

void JobRecords::recordJobFailed(JobRecord record, std::string_view reason, std::string_view message,
                                 std::int64_t attempts, std::optional<std::string> payloadFile) {
    record.state = JobRecord::State::failed;
    // Cut to whole seconds like the submission time: 12:00:05.9 is saved as 12:00:05.
    record.finished = std::chrono::floor<std::chrono::seconds>(now_());
    record.reason = std::string(reason);
    record.message = std::string(message);
    record.attempts = attempts;
    record.payloadFile = std::move(payloadFile);
    store_.upsert(record);
    errors_.set(record.printerID, message);
}

void JobRecords::attachActionIssues(std::string_view recordID, std::int32_t jobID) {
    auto issues = actionLog_.takeIssues(jobID);
    if (issues.empty()) return;
    auto record = store_.findRecord(recordID);
    if (!record) return;
    // The list is optional and must exist before the append; issues already there stay in front.
    if (!record->actionIssues) record->actionIssues.emplace();
    record->actionIssues->insert(record->actionIssues->end(), issues.begin(), issues.end());
    store_.upsert(*record);
}

} // namespace brevanto::server
