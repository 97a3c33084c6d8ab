#pragma once
// The history records of the print road: opened (or reopened) when a job
// starts printing, completed after a successful delivery, and given the
// action problems the job ran into. Also each printer's last delivery error,
// which the status snapshot turns into the printer's error state.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/delivery/JobActionLog.h"
#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintServer/history/JobRecord.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

// The message of each printer's last failed job (a failed delivery, a failed
// conversion, or a job that could be neither printed nor kept), by printer
// id, from that failure until the printer's next completed job. In memory
// only; its own lock is held for the one map operation.
class LastDeliveryErrors {
public:
    static LastDeliveryErrors& shared();

    void set(std::string_view printerID, std::string_view message);
    void remove(std::string_view printerID);
    std::optional<std::string> read(std::string_view printerID) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> messages_;
};

// The process's table.
inline LastDeliveryErrors& lastDeliveryErrors() { return LastDeliveryErrors::shared(); }

class JobRecords {
public:
    using WallClock = std::function<WallTime()>;

    // The process's history store, action log and error table.
    JobRecords();
    JobRecords(JobHistoryStore& store, JobActionLog& actionLog, LastDeliveryErrors& errors, WallClock now = {});

    // A new record in state printing (a fresh id), or, given the id of a
    // record still in the history, that record reopened: printing, with reason
    // and message emptied and everything else kept. Saved before it returns,
    // not synced: the job's next change replaces it.
    JobRecord beginJobRecord(std::string_view name, const model::PrinterConfig& printer,
                             std::optional<std::string_view> existingID = std::nullopt);

    // Saves the record completed with these attempts; the delivered bytes,
    // when given, are kept as its reprint copy (a second name of
    // `payloadFile` where that file holds exactly those bytes). Clears the
    // printer's last delivery error.
    void recordJobCompleted(const JobRecord& record, std::int64_t attempts,
                            std::optional<std::span<const std::uint8_t>> payload,
                            const std::filesystem::path* payloadFile = nullptr);

    // Saves the record failed now with this reason ("convert", "transmit",
    // "offline"), message, attempts and payload file, and keeps the message
    // as the last error of the record's printer.
    void recordJobFailed(JobRecord record, std::string_view reason, std::string_view message,
                         std::int64_t attempts, std::optional<std::string> payloadFile);

    // Moves the job's collected action issues to the end of the saved record's
    // list. No issues, or no such record: the history is left alone.
    void attachActionIssues(std::string_view recordID, std::int32_t jobID);

private:
    JobHistoryStore& store_;
    JobActionLog& actionLog_;
    LastDeliveryErrors& errors_;
    WallClock now_;
};

} // namespace brevanto::server
