#pragma once
// Running jobs' display names and the problems their print actions ran into,
// by IPP job id, kept in memory until the road attaches the problems to the
// job's history record. Safe from any thread; the lock is held only for the
// map operation itself.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::server {

class JobActionLog {
public:
    static JobActionLog& shared();

    void setJobName(std::int32_t jobID, std::string_view name);
    // The stored name, or "".
    std::string jobName(std::int32_t jobID) const;
    // Appends "kind|name|detail" (kinds "save", "script", "shortcut", "email").
    void recordIssue(std::int32_t jobID, std::string_view kind, std::string_view name, std::string_view detail);
    // The job's issues in the order recorded; forgets them and the job's name.
    std::vector<std::string> takeIssues(std::int32_t jobID);

private:
    mutable std::mutex mutex_;
    std::map<std::int32_t, std::string> names_;
    std::map<std::int32_t, std::vector<std::string>> issues_;
};

} // namespace brevanto::server
