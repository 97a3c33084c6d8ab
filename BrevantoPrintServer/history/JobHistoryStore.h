#pragma once
// The files through which the server tells the configuration app what became
// of its jobs and that it is alive, and through which the app asks for a
// retry, cancel or reprint: history.json, status.json, the marker folder
// "commands" and the reprint copies in "reprint". Both programs hold one
// store over the same folder. Nothing is cached: every operation reads the
// files afresh, so each process works on the other's last complete write.
// No operation reports a failure: a failed read gives the empty result, a
// failed write leaves the old file.
//
// Every job changes its record a few times, from many threads at once, and
// each change is a whole-file replace, with fsync unless nothing is lost
// without it. Changes that arrive while
// one is being written are written together in the next replace, so the
// store keeps up with the job road however many jobs run; each caller still
// returns only once its change is on disk. A file that still holds what this
// store last wrote is not parsed again. Unreferenced reprint copies are
// swept on a timer of their own, not by every save.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "BrevantoPrintServer/history/JobRecord.h"
#include "BrevantoPrintServer/history/ServerStatus.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/Files.h"
#include "platform/files/Replace.h"

namespace brevanto::server {

class JobHistoryStore {
public:
    enum class Command { retry, cancel, reprint };
    struct PendingCommand {
        Command command;
        std::string jobID;
        bool operator==(const PendingCommand&) const = default;
    };
    using WallClock = std::function<WallTime()>;

    static constexpr std::size_t maxRecords = 200;
    // The largest files read (each only as a regular file, not through a
    // symbolic link, without blocking; a refusal is told once on standard
    // output). The history holds maxRecords short records, the status one
    // line per printer; a reprint copy is a job's command file.
    static constexpr std::uintmax_t maxHistoryBytes = std::uintmax_t(16) << 20;
    static constexpr std::uintmax_t maxStatusBytes = std::uintmax_t(4) << 20;
    static constexpr std::uintmax_t maxReprintBytes = std::uintmax_t(512) << 20;
    static constexpr std::size_t maxReprintRecords = 5;
    // An unreferenced reprint copy goes once it is older than this (strictly).
    static constexpr std::chrono::seconds reprintGrace{60};
    static constexpr std::string_view queueLabel = "com.brevanto.print.jobhistory";
    static constexpr std::string_view interruptedMessage = "Interrupted when the server restarted.";

    // How often unreferenced reprint copies are looked for.
    static constexpr std::chrono::seconds reprintSweepInterval{60};

    // Reads, creates and checks nothing on disk; the first reprint sweep
    // runs one interval later. `now` is the wall clock for the reprint
    // sweep and for marking interrupted jobs; `clock` times the sweeps.
    explicit JobHistoryStore(std::filesystem::path directory, WallClock now = {},
                             std::shared_ptr<dispatch::Clock> clock = dispatch::Clock::system());
    JobHistoryStore(const JobHistoryStore&) = delete;
    JobHistoryStore& operator=(const JobHistoryStore&) = delete;

    // The process's store over the configuration directory, created on first use.
    static JobHistoryStore& shared();

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path historyPath() const { return directory_ / "history.json"; }
    std::filesystem::path statusPath() const { return directory_ / "status.json"; }
    std::filesystem::path commandsFolder() const { return directory_ / "commands"; }
    std::filesystem::path reprintFolder() const { return directory_ / "reprint"; }
    // Where an undecodable history.json is kept before it is first replaced.
    std::filesystem::path unreadableHistoryPath() const { return directory_ / "history.json.unreadable"; }

    // Inserts (at the front) or replaces by id, sorts newest first (stable),
    // keeps the 200 newest and the reprint references of the five newest
    // records that have one, then saves. Returns once the change is written:
    // on the disk, or, unsynced, where every reader sees it (for a record
    // whose loss in a power cut costs nothing, as a job's "printing" record
    // that its next change replaces anyway).
    void upsert(const JobRecord& record, files::Durability durability = files::Durability::synced);
    std::optional<JobRecord> findRecord(std::string_view id);
    // Newest first; empty when history.json is missing or unreadable.
    std::vector<JobRecord> records();
    // The same, but none when history.json is there and cannot be read: for
    // work that must not take an unreadable history for an empty one.
    std::optional<std::vector<JobRecord>> recordsIfReadable();
    // Keeps printing, waiting and held records; always rewrites the file.
    void clearFinished();

    // The configuration app's "Clear Finished": keeps printing, waiting and
    // held records in their order, then deletes the reprint copies that no
    // kept record names and that are older than reprintGrace. A history.json
    // that is there but does not decode is left as it is (writing [] would
    // lose the whole history). Just before the replace the file must still be
    // the one that was read (size, modification time, inode); when a writer
    // that does not take the lock replaced it meanwhile, it is read and
    // filtered again, a few times at most.
    enum class ClearOutcome { cleared, unreadable, changing };
    ClearOutcome clearFinishedIfReadable();
    // For tests: runs between the read and that check, with the attempt's number.
    void setClearRaceHook(std::function<void(int attempt)> hook) { clearRaceHook_ = std::move(hook); }
    static constexpr int clearAttempts = 5;
    void removeRecord(std::string_view id);
    // Every printing record becomes failed/"interrupted", finished now.
    // Rewrites only when a record changed.
    void markInterruptedJobs();

    std::optional<ServerStatus> serverStatus();
    // Not synced: the heartbeat is written again every few seconds, and one
    // lost in a power cut is stale by the restart all the same.
    void writeServerStatus(const ServerStatus& status);

    // Writes "<name>.bin" into "reprint" atomically; gives that file name, or
    // none when the write failed or the name is not a plain file name.
    // Copies of different jobs are written side by side, never while a sweep runs.
    // With `sameBytes`, a file that holds exactly `bytes` (the job's command
    // file), the copy is a second name of that file instead, and stays when
    // that file goes; where no link can be made the bytes are written.
    std::optional<std::string> storeReprintPayload(std::string_view bytes, std::string_view name,
                                                   const std::filesystem::path* sameBytes = nullptr);
    std::optional<std::string> loadReprintPayload(std::string_view fileName);

    // On the caller's thread: the markers "retry-<id>", "cancel-<id>" and
    // "reprint-<id>" in listing order; every listed entry is deleted. A
    // marker that cannot be deleted is returned once and then ignored while
    // that same file stays.
    std::vector<PendingCommand> pendingCommands();

    // Deletes every entry of "reprint" that no record of the history
    // references and whose modification is more than 60 s old. Runs every
    // reprintSweepInterval by itself; nothing else sweeps.
    void sweepReprintFolder();
    // On the caller's thread: creates the empty marker "<command>-<jobID>".
    // An error (naming the marker) when it could not be made: the commands
    // folder is not a folder or not writable, or the id cannot name a file.
    std::expected<void, files::FileError> postCommand(Command command, std::string_view jobID);

private:
    enum class HistoryState { missing, read, unreadable };
    struct LoadedHistory {
        std::vector<JobRecord> records;
        HistoryState state = HistoryState::missing;
    };

    LoadedHistory loadHistory();
    void saveHistory(const std::vector<JobRecord>& records, HistoryState found,
                     files::Durability durability = files::Durability::synced);
    // Runs a read-change-write of history.json on the queue under the lock
    // shared with the other program.
    template <class F>
    void changeHistory(bool alwaysWrites, F&& change, files::Durability durability = files::Durability::synced);
    // On the queue: every upsert waiting in upserts_, in call order, in one
    // read-change-write.
    void writeWaitingUpserts();

    std::filesystem::path directory_;
    WallClock now_;
    dispatch::SerialQueue queue_;

    // On the queue: history.json's text as this store last wrote it and the
    // records that text reads as. A read that finds exactly this text takes
    // the records instead of parsing it again; any other text (the other
    // program's write, a hand edit) is parsed.
    struct WrittenHistory {
        std::string text;
        std::vector<JobRecord> records;
    };
    std::optional<WrittenHistory> written_;
    std::function<void(int)> clearRaceHook_;

    // On the queue, under reprintFolderMutex_: deletes what no record names
    // and is older than reprintGrace.
    void deleteUnreferencedReprints(const std::vector<JobRecord>& records);

    // On the queue: each record of the last write, as it was given, with the
    // text it was written as and what that text reads as (none when it does
    // not decode), by id, so that a write encodes only the records that
    // changed.
    struct EncodedRecord {
        JobRecord source;
        std::string text;
        std::optional<JobRecord> decoded;
        bool decodedEncodesSame = false;
        // None when the record's text would not be valid UTF-8.
        static std::optional<EncodedRecord> encode(const JobRecord& record);
        // Whether `record` is written as `text`.
        bool stands(const JobRecord& record) const;
    };
    std::unordered_map<std::string, EncodedRecord> encoded_;

    std::mutex upsertsMutex_;
    std::vector<JobRecord> upserts_; // guarded by upsertsMutex_
    bool syncedUpsertWaiting_ = false; // one of upserts_ must reach the disk; guarded by upsertsMutex_

    // Held shared while a reprint copy is written, exclusively by the sweep,
    // which could otherwise delete a copy written between its listing and
    // its delete (an old unreferenced copy replaced under the same name).
    std::shared_mutex reprintFolderMutex_;

    // Markers that could not be deleted, by name, with the modification time
    // they had: the same file is not executed again on every tick.
    std::mutex stuckMarkersMutex_;
    std::map<std::string, std::chrono::system_clock::time_point> stuckMarkers_;

    // Last: it goes first, before the queue it fires on.
    dispatch::RepeatingTimer reprintSweep_;
};

std::string_view toRaw(JobHistoryStore::Command command);
std::optional<JobHistoryStore::Command> commandFromRaw(std::string_view raw);

} // namespace brevanto::server
