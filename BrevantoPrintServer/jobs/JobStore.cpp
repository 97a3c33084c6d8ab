#include "BrevantoPrintServer/jobs/JobStore.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/json/Json.h"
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

fs::path JobStore::defaultIDFile() { return files::configurationDirectory() / "job-ids.json"; }

std::expected<std::unique_ptr<JobStore>, files::FileError> JobStore::create(fs::path directory, Now now,
                                                                            fs::path idFile) {
    if (auto made = privateDirectory(directory); !made) return std::unexpected(made.error());
    return std::unique_ptr<JobStore>(new JobStore(std::move(directory), std::move(now), std::move(idFile)));
}

namespace {

// The highest id an earlier run reserved; 0 without a readable file.
std::int32_t readReservedID(const fs::path& file) {
    if (file.empty()) return 0;
    // One small object; anything else in its place (a FIFO, a link to a
    // device) must not hold the server up at its start.
    auto bytes = files::readRegularFile(file, 64 * 1024);
    if (!bytes) return 0;
    auto parsed = json::parse(*bytes);
    if (!parsed) return 0;
    const std::int64_t id = json::readInt(*parsed, "issuedThrough", 0);
    return id < 1 || id > kLastJobID ? 0 : static_cast<std::int32_t>(id);
}

} // namespace

JobStore::JobStore(fs::path directory, Now now, fs::path idFile)
    : directory_(std::move(directory)), now_(std::move(now)),
      pendingReader_([](const std::string& line) { serverLog("[Queue] " + line); }), idFile_(std::move(idFile)) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();
    nextJobID_ = static_cast<std::int32_t>(seconds & 0x7FFFFFFF);
    auto issueAbove = [this](std::int32_t id) {
        if (id >= nextJobID_) nextJobID_ = id == kLastJobID ? kLastJobID : id + 1;
    };
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory_, ec))
        if (auto id = spoolFileJobID(entry.path().filename().string())) issueAbove(*id);
    // Ids are issued faster than the clock runs (a burst of Create-Jobs) and
    // a Create-Job leaves no file; the clock may also be set back.
    reservedThrough_ = readReservedID(idFile_);
    if (reservedThrough_ > 0) issueAbove(reservedThrough_);
}

void JobStore::reserveThrough(std::int32_t id) {
    if (idFile_.empty() || id <= reservedThrough_) return;
    const std::int64_t through = std::min<std::int64_t>(std::int64_t{id} + idBlock - 1, kLastJobID);
    json::Json doc = json::Json::object();
    doc["issuedThrough"] = through;
    auto folder = files::createDirectories(idFile_.parent_path(), 0700);
    auto written = folder ? files::atomicWrite(idFile_, json::writePretty(doc) + "\n", 0600)
                          : std::expected<void, files::FileError>(std::unexpected(folder.error()));
    if (!written) {
        // The id still goes out (within this run the counter never repeats
        // itself); a restart may then start below it.
        if (!reportedIDFileFailure_)
            serverLog("[Jobs] couldn't keep the job ids issued in " + idFile_.string() + ": " +
                      written.error().message);
        reportedIDFileFailure_ = true;
        return;
    }
    reportedIDFileFailure_ = false;
    reservedThrough_ = static_cast<std::int32_t>(through);
}

void JobStore::advanceJobID() {
    if (nextJobID_ != kLastJobID) {
        ++nextJobID_;
        return;
    }
    // After the last 31-bit id the counter starts again at 1 (job-id 0 and
    // negative ids are not valid in IPP), and so do the reservations.
    nextJobID_ = 1;
    reservedThrough_ = 0;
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
    for (std::size_t tries = 0; jobs_.contains(nextJobID_) && tries <= jobs_.size(); ++tries) advanceJobID();
    reserveThrough(nextJobID_);
    Job job{nextJobID_, name, now_(), Job::State::pending, std::nullopt};
    jobs_[job.id] = job;
    advanceJobID();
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

std::expected<std::string, files::FileError> JobStore::loadPendingDocument(const std::string& fileName) {
    const fs::path path = pendingDirectory() / fileName;
    if (!isPlainFileName(fileName)) return std::unexpected(files::makeError(path, EINVAL, "Not a pending document:"));
    return pendingReader_.read(path, maxPendingDocumentBytes);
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
