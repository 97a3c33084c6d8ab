#pragma once
// The server's table of IPP jobs and the owner of the spool folder. The table
// lives in memory only; the folder holds documents waiting for delivery and
// the archived PDFs of printed jobs.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/files/Files.h"
#include "platform/files/GuardedFileReader.h"
#include "platform/vision/BarcodeDetector.h"

namespace brevanto::server {

class JobStore {
public:
    using Clock = std::chrono::system_clock;
    using TimePoint = Clock::time_point;
    using Now = std::function<TimePoint()>;

    struct Job {
        // Raw values are the IPP job-state codes.
        enum class State : std::int32_t {
            pending = 3,
            held = 4,
            processing = 5,
            canceled = 7,
            stopped = 8,
            completed = 9,
        };

        std::int32_t id = 0;
        std::string name;
        TimePoint created{};
        State state = State::pending;
        std::optional<std::string> filename; // last path component of the archived PDF

        bool operator==(const Job&) const = default;
    };

    // Exactly 3, 4, 5, 7, 8 and 9; anything else (6 included) is no state.
    static std::optional<Job::State> stateFromRaw(std::int32_t raw);
    // Canceled, stopped and completed: the job will not change any more.
    static bool isTerminal(Job::State state);

    // The spool folder of the current user: ~/IPPJobs.
    static std::filesystem::path defaultDirectory();

    // The file that keeps the ids issued across restarts, in the
    // configuration folder: job-ids.json.
    static std::filesystem::path defaultIDFile();

    // Creates the store on `directory` (created with its parents, 0700).
    // `now` is the clock for job ids and times; tests pass a fixed one. Ids
    // start at the clock's seconds, above every id a file of the spool
    // carries ("job-<id>..."), or above every id `idFile` says was issued,
    // whichever is highest, so that a restart never hands out an id again,
    // whatever the clock did meanwhile. Ids are reserved in `idFile` in
    // blocks of idBlock before they are handed out; without an id file
    // (empty path) only the clock and the spool count.
    static std::expected<std::unique_ptr<JobStore>, files::FileError>
    create(std::filesystem::path directory = defaultDirectory(), Now now = Clock::now,
           std::filesystem::path idFile = defaultIDFile());
    static constexpr std::int32_t idBlock = 100;

    JobStore(const JobStore&) = delete;
    JobStore& operator=(const JobStore&) = delete;

    const std::filesystem::path& directory() const { return directory_; }

    // A new pending job with the next id.
    Job createJob(const std::string& name);
    // Moves the next id above `id` (an id that outlives the process, as a
    // held job's does); an id already below the next one changes nothing.
    void issueIDsAbove(std::int32_t id);
    // The stored job, unchanged; or a new pending job under exactly `id`.
    // Never moves the id counter.
    Job findOrCreateJob(std::int32_t id, const std::string& name);
    // Stores the job under its id; the last update wins. Only the newest
    // maxFinishedJobs finished jobs stay in the table (by when they finished):
    // an older one reads as unknown.
    void update(const Job& job);
    static constexpr std::size_t maxFinishedJobs = 1000;
    std::optional<Job> job(std::int32_t id);
    std::vector<Job> allJobs();

    // Writes the bytes to pending/<name>.bin with an atomic replace (0600, in a
    // 0700 folder) and returns "<name>.bin"; none when it cannot be written or
    // the name is not a plain file name.
    std::optional<std::string> savePendingDocument(std::string_view bytes, const std::string& name);
    // The largest pending document read back: a job's printer-ready bytes,
    // as large as the largest job the server takes in.
    static constexpr std::uintmax_t maxPendingDocumentBytes = std::uintmax_t(512) << 20;
    // The bytes of a file savePendingDocument wrote, by the name it returned:
    // only a regular file, never through a link, without blocking and up to
    // maxPendingDocumentBytes. A refusal is told once in the server's log
    // ("[Queue] Couldn't read <path>: <why>"); a missing file is only returned.
    std::expected<std::string, files::FileError> loadPendingDocument(const std::string& fileName);
    // Deletes a file that savePendingDocument wrote, by the name it returned.
    std::expected<void, files::FileError> removePendingDocument(const std::string& fileName);
    std::filesystem::path pendingDirectory() const { return directory_ / "pending"; }

    // "job-<id>-<UTC time, whole seconds>.pdf".
    static std::string archiveName(std::int32_t id, TimePoint when);

    // Deletes what the spool keeps of jobs long gone: archived PDFs and
    // command files ("job-<id>…") of jobs the table does not hold, and pending
    // documents that `keptPending` (the names the history's records still
    // refer to) does not name, each last changed before `olderThan`.
    // Returns how many went.
    std::size_t sweepSpool(const std::set<std::string, std::less<>>& keptPending,
                           std::chrono::system_clock::time_point olderThan);

    // Barcodes already found on pages of a document, by page index (from 0):
    // their boxes as the detector gives them, fractions of the page as shown
    // with the origin at its bottom left.
    using KnownBarcodes = std::map<int, std::vector<vision::NormalisedRect>>;

    // Archives a job's PDF with a square annotation around every barcode found
    // on its pages, and returns the file's path. Bytes that are not a readable
    // PDF write nothing (the path names no file); a failed write is logged.
    // The pages in `known` take those boxes; only the others are looked at.
    std::filesystem::path archiveJobDocument(std::string_view bytes, std::int32_t id,
                                             const KnownBarcodes& known = {});

private:
    JobStore(std::filesystem::path directory, Now now, std::filesystem::path idFile);
    // With mutex_ held: makes sure the id file covers `id` before it is
    // handed out.
    void reserveThrough(std::int32_t id);
    // With mutex_ held: the counter to the next id.
    void advanceJobID();

    std::filesystem::path directory_;
    Now now_;
    files::GuardedFileReader pendingReader_;
    // Every job operation of every connection passes here: a lock held for
    // a few map operations, never across I/O.
    std::mutex mutex_;
    std::int32_t nextJobID_ = 0;    // guarded by mutex_
    std::filesystem::path idFile_;
    std::int32_t reservedThrough_ = 0; // the id file's value; guarded by mutex_
    bool reportedIDFileFailure_ = false; // guarded by mutex_
    std::map<std::int32_t, Job> jobs_; // guarded by mutex_
    std::deque<std::int32_t> finishedOrder_; // finished job ids, oldest first; guarded by mutex_
    std::set<std::int32_t> finished_;        // the same ids; guarded by mutex_
};

} // namespace brevanto::server
