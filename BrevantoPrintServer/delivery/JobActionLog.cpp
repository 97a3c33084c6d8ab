/*
 * Keeps a name and a list of issues for each job in two maps under one mutex. Entries stay until
 * takeIssues removes both, so it belongs at the end of a job: a name asked for afterwards is
 * empty.
 */
#include "BrevantoPrintServer/delivery/JobActionLog.h"

namespace brevanto::server {

JobActionLog& JobActionLog::shared() {
    static JobActionLog log;
    return log;
}

void JobActionLog::setJobName(std::int32_t jobID, std::string_view name) {
    std::lock_guard lock(mutex_);
    names_[jobID] = std::string(name);
}

std::string JobActionLog::jobName(std::int32_t jobID) const {
    std::lock_guard lock(mutex_);
    auto it = names_.find(jobID);
    // Returns a copy made under the lock, since a reference could dangle once another thread
    // erases the entry.
    return it == names_.end() ? std::string() : it->second;
}

void JobActionLog::recordIssue(std::int32_t jobID, std::string_view kind, std::string_view name,
                               std::string_view detail) {
    // Built before locking, so other threads don't wait for the allocation.
    std::string entry;
    entry.reserve(kind.size() + name.size() + detail.size() + 2);
    entry.append(kind).append("|").append(name).append("|").append(detail);
    std::lock_guard lock(mutex_);
    issues_[jobID].push_back(std::move(entry));
}

std::vector<std::string> JobActionLog::takeIssues(std::int32_t jobID) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    if (auto it = issues_.find(jobID); it != issues_.end()) {
        out = std::move(it->second);
        issues_.erase(it);
    }
    names_.erase(jobID);
    return out;
}

} // namespace brevanto::server
