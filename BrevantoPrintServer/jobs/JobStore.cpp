#include "BrevantoPrintServer/jobs/JobStore.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/Numbers.h"
#include "platform/time/Time.h"

namespace brevanto::server {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kLastJobID = 0x7FFFFFFF;

// A folder that already existed keeps whatever mode it had; the spool holds
// users' documents, so it is narrowed to the owner.
std::expected<void, files::FileError> privateDirectory(const fs::path& dir) {
    if (auto made = files::createDirectories(dir, 0700); !made) return made;
    if (::chmod(dir.c_str(), 0700) != 0) return std::unexpected(files::makeError(dir, errno, "Cannot set the mode of"));
    return {};
}

// Names from callers become file names inside the spool; anything that could
// point elsewhere is refused.
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The id of a spool file "job-<id>.<ext>" or "job-<id>-<time>.pdf".
std::optional<std::int32_t> spoolFileJobID(std::string_view name) {
    constexpr std::string_view prefix = "job-";
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || digits > 10 || (digits < name.size() && name[digits] != '.' && name[digits] != '-'))
        return std::nullopt;
    auto id = numbers::parseInt(name.substr(0, digits));
    if (!id || *id < 1 || *id > kLastJobID) return std::nullopt;
    return static_cast<std::int32_t>(*id);
}

} // namespace

std::optional<JobStore::Job::State> JobStore::stateFromRaw(std::int32_t raw) {
    switch (raw) {
    case 3: return Job::State::pending;
    case 4: return Job::State::held;
    case 5: return Job::State::processing;
    case 7: return Job::State::canceled;
    case 8: return Job::State::stopped;
    case 9: return Job::State::completed;
    default: return std::nullopt;
    }
}

bool JobStore::isTerminal(Job::State state) {
    return state == Job::State::canceled || state == Job::State::stopped || state == Job::State::completed;
}

fs::path JobStore::defaultDirectory() { return files::homeDirectory() / "IPPJobs"; }

std::expected<std::unique_ptr<JobStore>, files::FileError> JobStore::create(fs::path directory, Now now) {
    if (auto made = privateDirectory(directory); !made) return std::unexpected(made.error());
    return std::unique_ptr<JobStore>(new JobStore(std::move(directory), std::move(now)));
}

JobStore::JobStore(fs::path directory, Now now) : directory_(std::move(directory)), now_(std::move(now)) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();
    nextJobID_ = static_cast<std::int32_t>(seconds & 0x7FFFFFFF);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory_, ec))
        if (auto id = spoolFileJobID(entry.path().filename().string()); id && *id >= nextJobID_)
            nextJobID_ = *id == kLastJobID ? kLastJobID : *id + 1;
}

std::size_t JobStore::sweepSpool(const std::set<std::string, std::less<>>& keptPending,
                                 std::chrono::system_clock::time_point olderThan) {
    std::set<std::int32_t> inTable;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, job] : jobs_) inTable.insert(id);
    }
    std::size_t removed = 0;
    auto sweep = [&](const fs::path& folder, auto&& keep) {
        auto entries = files::listDirectory(folder, false);
        if (!entries) return;
        for (const auto& e : *entries) {
            if (!e.isRegularFile || e.modified >= olderThan || keep(e.name)) continue;
            if (::unlink(e.path.c_str()) == 0) ++removed;
        }
    };
    sweep(directory_, [&](std::string_view name) {
        const auto id = spoolFileJobID(name);
        return !id || inTable.contains(*id); // not a job's file, or a job still known
    });
    sweep(pendingDirectory(), [&](std::string_view name) {
        return keptPending.contains(name) || files::isWriteTemporaryName(name);
    });
    return removed;
}

void JobStore::issueIDsAbove(std::int32_t id) {
    std::lock_guard lock(mutex_);
    if (id >= nextJobID_) nextJobID_ = id == kLastJobID ? kLastJobID : id + 1;
}

JobStore::Job JobStore::createJob(const std::string& name) {
    std::lock_guard lock(mutex_);
    // A job restored under an explicit id (a held job from an earlier run)
    // may sit where the counter points; it is never replaced.
    for (std::size_t tries = 0; jobs_.contains(nextJobID_) && tries <= jobs_.size(); ++tries)
        nextJobID_ = nextJobID_ == kLastJobID ? 1 : nextJobID_ + 1;
    Job job{nextJobID_, name, now_(), Job::State::pending, std::nullopt};
    jobs_[job.id] = job;
    // After the last 31-bit id the counter starts again at 1: job-id 0 and
    // negative ids are not valid in IPP.
    nextJobID_ = nextJobID_ == kLastJobID ? 1 : nextJobID_ + 1;
    return job;
}

JobStore::Job JobStore::findOrCreateJob(std::int32_t id, const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(id);
    if (it != jobs_.end()) return it->second;
    Job job{id, name, now_(), Job::State::pending, std::nullopt};
    jobs_[id] = job;
    return job;
}

void JobStore::update(const Job& job) {
    std::lock_guard lock(mutex_);
    jobs_[job.id] = job;
    if (!isTerminal(job.state)) {
        // Reopened (a retried job): no longer among the finished.
        if (finished_.erase(job.id))
            finishedOrder_.erase(std::find(finishedOrder_.begin(), finishedOrder_.end(), job.id));
        return;
    }
    if (!finished_.insert(job.id).second) return;
    finishedOrder_.push_back(job.id);
    while (finishedOrder_.size() > maxFinishedJobs) {
        const std::int32_t oldest = finishedOrder_.front();
        finishedOrder_.pop_front();
        finished_.erase(oldest);
        jobs_.erase(oldest);
    }
}

std::optional<JobStore::Job> JobStore::job(std::int32_t id) {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return std::nullopt;
    return it->second;
}

std::vector<JobStore::Job> JobStore::allJobs() {
    std::lock_guard lock(mutex_);
    std::vector<Job> all;
    all.reserve(jobs_.size());
    for (const auto& [id, job] : jobs_) all.push_back(job);
    return all;
}

std::optional<std::string> JobStore::savePendingDocument(std::string_view bytes, const std::string& name) {
    if (!isPlainFileName(name)) return std::nullopt;
    (void)privateDirectory(pendingDirectory()); // a failure shows in the write below
    std::string fileName = name + ".bin";
    if (!files::atomicWrite(pendingDirectory() / fileName, bytes, 0600)) return std::nullopt;
    return fileName;
}

std::expected<void, files::FileError> JobStore::removePendingDocument(const std::string& fileName) {
    const fs::path path = pendingDirectory() / fileName;
    if (!isPlainFileName(fileName)) return std::unexpected(files::makeError(path, EINVAL, "Not a pending document:"));
    if (::unlink(path.c_str()) != 0) return std::unexpected(files::makeError(path, errno, "Cannot delete"));
    return {};
}

std::string JobStore::archiveName(std::int32_t id, TimePoint when) {
    return "job-" + numbers::toString(id) + "-" + timefmt::iso8601(when) + ".pdf";
}

} // namespace brevanto::server
