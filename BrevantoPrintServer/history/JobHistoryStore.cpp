#include "BrevantoPrintServer/history/JobHistoryStore.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <sys/stat.h>

#include "platform/files/FileLock.h"
#include "platform/files/Files.h"
#include "platform/files/GuardedFileReader.h"
#include "platform/json/Json.h"

namespace brevanto::server {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kCommandRaw = {"retry", "cancel", "reprint"};

// Names that come from records or markers become file names in our folders;
// anything that could reach outside the folder is refused.
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The newest maxRecords: the server never writes more, and a longer list is
// not read past them.
std::optional<std::vector<JobRecord>> decodeRecords(const json::Json& list) {
    if (!list.is_array()) return std::nullopt;
    std::vector<JobRecord> out;
    out.reserve(std::min(list.size(), JobHistoryStore::maxRecords));
    for (const auto& entry : list) {
        if (out.size() == JobHistoryStore::maxRecords) break;
        auto record = JobRecord::fromJSON(entry);
        if (!record) return std::nullopt;
        out.push_back(std::move(*record));
    }
    return out;
}

// Both programs read these files, which anyone with the user's rights can
// replace by a FIFO, a link to a device or a file of any size.
files::GuardedFileReader& reader() {
    static files::GuardedFileReader* instance = new files::GuardedFileReader([](const std::string& line) {
        std::fputs(("[JobHistory] " + line + "\n").c_str(), stdout);
        std::fflush(stdout);
    });
    return *instance;
}

} // namespace

std::string_view toRaw(JobHistoryStore::Command command) { return kCommandRaw[static_cast<std::size_t>(command)]; }

std::optional<JobHistoryStore::Command> commandFromRaw(std::string_view raw) {
    return enumFromRaw<JobHistoryStore::Command>(kCommandRaw, raw);
}

JobHistoryStore::JobHistoryStore(fs::path directory, WallClock now, std::shared_ptr<dispatch::Clock> clock)
    : directory_(std::move(directory)),
      now_(now ? std::move(now) : WallClock([] { return std::chrono::system_clock::now(); })),
      queue_(std::string(queueLabel), std::move(clock)),
      reprintSweep_(queue_, reprintSweepInterval, reprintSweepInterval, [this] { sweepReprintFolder(); }) {}

JobHistoryStore& JobHistoryStore::shared() {
    // Never destroyed: other threads may still record jobs while the process exits.
    static JobHistoryStore* instance = new JobHistoryStore(files::configurationDirectory());
    return *instance;
}

// --- history.json ---------------------------------------------------------

JobHistoryStore::LoadedHistory JobHistoryStore::loadHistory() {
    LoadedHistory out;
    auto bytes = reader().read(historyPath(), maxHistoryBytes);
    if (!bytes) {
        out.state = bytes.error().code == ENOENT ? HistoryState::missing : HistoryState::unreadable;
        return out;
    }
    if (written_ && *bytes == written_->text) {
        out.records = written_->records;
        out.state = HistoryState::read;
        return out;
    }
    out.state = HistoryState::unreadable;
    auto parsed = json::parse(*bytes);
    if (!parsed) return out;
    auto list = decodeRecords(*parsed);
    if (!list) return out;
    out.records = std::move(*list);
    out.state = HistoryState::read;
    return out;
}

void JobHistoryStore::saveHistory(const std::vector<JobRecord>& records, HistoryState found,
                                  files::Durability durability) {
    (void)files::createDirectories(directory_);
    if (found == HistoryState::unreadable) {
        // The history counts as empty from here on; keep what was there for a
        // person to look at instead of replacing it without a trace.
        std::error_code ec;
        fs::rename(historyPath(), unreadableHistoryPath(), ec);
    }
    written_.reset();
    // Each record is encoded once, when it is new or changed: the others
    // take their text from the last write. The texts joined are the text of
    // the whole list (a compact array is its elements' texts between commas).
    std::unordered_map<std::string, EncodedRecord> encoded;
    std::vector<JobRecord> decoded;
    decoded.reserve(records.size());
    std::string text = "[";
    bool exact = true, decodes = true;
    for (const auto& r : records) {
        EncodedRecord e;
        auto known = encoded_.extract(r.id);
        if (!known.empty() && known.mapped().stands(r)) e = std::move(known.mapped());
        else if (auto fresh = EncodedRecord::encode(r)) e = std::move(*fresh);
        else {
            exact = false;
            break;
        }
        if (text.size() > 1) text += ',';
        text += e.text;
        if (e.decoded) decoded.push_back(*e.decoded);
        else decodes = false;
        encoded.insert_or_assign(r.id, std::move(e));
    }
    text += ']';
    encoded_ = std::move(encoded);
    if (!exact) {
        // Text that is not all valid UTF-8 is written with replacements,
        // which read back as other records: the next read parses it.
        encoded_.clear();
        json::Json list = json::Json::array();
        for (const auto& r : records) list.push_back(r.toJSON());
        (void)files::atomicWrite(historyPath(), json::writeCompact(list), 0600, durability);
        return;
    }
    if (!files::atomicWrite(historyPath(), text, 0600, durability)) return;
    if (decodes) written_ = WrittenHistory{std::move(text), std::move(decoded)};
}

std::optional<JobHistoryStore::EncodedRecord> JobHistoryStore::EncodedRecord::encode(const JobRecord& record) {
    const json::Json value = record.toJSON();
    std::optional<std::string> text = json::writeCompactExactly(value);
    if (!text) return std::nullopt;
    EncodedRecord e{record, std::move(*text), JobRecord::fromJSON(value), false};
    // The record as read back (whole seconds, say) is the one the next change
    // starts from: it may take this text only when it encodes to it too.
    if (e.decoded)
        e.decodedEncodesSame = *e.decoded == record || json::writeCompactExactly(e.decoded->toJSON()) == e.text;
    return e;
}

bool JobHistoryStore::EncodedRecord::stands(const JobRecord& record) const {
    return record == source || (decodedEncodesSame && decoded && record == *decoded);
}

void JobHistoryStore::sweepReprintFolder() {
    queue_.sync([&] {
        std::unique_lock writers(reprintFolderMutex_);
        // References as the history has them now; a history that cannot be
        // read references nothing, like it does for every other operation.
        deleteUnreferencedReprints(loadHistory().records);
    });
}

void JobHistoryStore::deleteUnreferencedReprints(const std::vector<JobRecord>& records) {
    auto entries = files::listDirectory(reprintFolder());
    if (!entries) return;
    std::set<std::string, std::less<>> referenced;
    for (const auto& r : records)
        if (r.reprintFile) referenced.insert(*r.reprintFile);
    WallTime now = now_();
    for (const auto& e : *entries) {
        if (referenced.contains(e.name)) continue;
        // No date (the entry could not be examined): keep it.
        if (e.modified.time_since_epoch().count() == 0) continue;
        if (now - e.modified > reprintGrace) {
            std::error_code ec;
            fs::remove_all(e.path, ec);
        }
    }
}

template <class F>
void JobHistoryStore::changeHistory(bool alwaysWrites, F&& change, files::Durability durability) {
    queue_.sync([&] {
        // The configuration app rewrites this file too; the lock keeps its
        // read-change-write from undoing ours (a job shown as printing
        // forever after a clear) and ours from undoing its. The very first
        // write races like any other, so the folder is made before locking;
        // an operation that may write nothing leaves a missing folder alone.
        if (alwaysWrites) (void)files::createDirectories(directory_);
        std::optional<files::ExclusiveFileLock> lock;
        std::error_code ec;
        if (fs::is_directory(directory_, ec)) lock.emplace(directory_ / ".history.json.lock");
        LoadedHistory loaded = loadHistory();
        if (change(loaded.records)) saveHistory(loaded.records, loaded.state, durability);
    });
}

void JobHistoryStore::upsert(const JobRecord& record, files::Durability durability) {
    {
        std::lock_guard lock(upsertsMutex_);
        upserts_.push_back(record);
        if (durability == files::Durability::synced) syncedUpsertWaiting_ = true;
    }
    // Either this write takes the record, or one queued before it already
    // did (and has finished by the time this one runs).
    queue_.sync([&] { writeWaitingUpserts(); });
}

void JobHistoryStore::writeWaitingUpserts() {
    std::vector<JobRecord> waiting;
    files::Durability durability = files::Durability::unsynced;
    {
        std::lock_guard lock(upsertsMutex_);
        waiting.swap(upserts_);
        if (std::exchange(syncedUpsertWaiting_, false)) durability = files::Durability::synced;
    }
    if (waiting.empty()) return;
    changeHistory(true, [&](std::vector<JobRecord>& list) {
        // One after the other, exactly as separate calls would have left it.
        for (const JobRecord& record : waiting) {
            auto it = std::find_if(list.begin(), list.end(), [&](const JobRecord& r) { return r.id == record.id; });
            if (it != list.end()) *it = record;
            else list.insert(list.begin(), record);
            std::stable_sort(list.begin(), list.end(), historyOrderBefore);
            if (list.size() > maxRecords) list.resize(maxRecords);
            std::size_t withCopy = 0;
            for (auto& r : list) {
                if (!r.reprintFile) continue;
                if (++withCopy > maxReprintRecords) r.reprintFile.reset();
            }
        }
        return true;
    }, durability);
}

std::optional<JobRecord> JobHistoryStore::findRecord(std::string_view id) {
    return queue_.sync([&]() -> std::optional<JobRecord> {
        LoadedHistory loaded = loadHistory();
        for (auto& r : loaded.records)
            if (r.id == id) return std::move(r);
        return std::nullopt;
    });
}

std::vector<JobRecord> JobHistoryStore::records() {
    return queue_.sync([&] { return loadHistory().records; });
}

std::optional<std::vector<JobRecord>> JobHistoryStore::recordsIfReadable() {
    return queue_.sync([&]() -> std::optional<std::vector<JobRecord>> {
        LoadedHistory loaded = loadHistory();
        if (loaded.state == HistoryState::unreadable) return std::nullopt;
        return std::move(loaded.records);
    });
}

void JobHistoryStore::clearFinished() {
    changeHistory(true, [](std::vector<JobRecord>& list) {
        std::erase_if(list, [](const JobRecord& r) { return !r.isActive(); });
        return true;
    });
}

namespace {

// What tells one content of a file from the next: a replace gives a new
// inode, an edit in place a new size or modification time.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> fileIdentity(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace

JobHistoryStore::ClearOutcome JobHistoryStore::clearFinishedIfReadable() {
    return queue_.sync([&] {
        (void)files::createDirectories(directory_);
        files::ExclusiveFileLock lock(directory_ / ".history.json.lock");
        for (int attempt = 0; attempt < clearAttempts; ++attempt) {
            const auto before = fileIdentity(historyPath());
            LoadedHistory loaded = loadHistory();
            if (loaded.state == HistoryState::unreadable) return ClearOutcome::unreadable;
            std::vector<JobRecord> kept = std::move(loaded.records);
            std::erase_if(kept, [](const JobRecord& r) { return !r.isActive(); });
            if (clearRaceHook_) clearRaceHook_(attempt);
            if (fileIdentity(historyPath()) != before) continue;
            saveHistory(kept, loaded.state);
            std::unique_lock writers(reprintFolderMutex_);
            deleteUnreferencedReprints(kept);
            return ClearOutcome::cleared;
        }
        return ClearOutcome::changing;
    });
}

void JobHistoryStore::removeRecord(std::string_view id) {
    changeHistory(true, [&](std::vector<JobRecord>& list) {
        std::erase_if(list, [&](const JobRecord& r) { return r.id == id; });
        return true;
    });
}

void JobHistoryStore::markInterruptedJobs() {
    changeHistory(false, [&](std::vector<JobRecord>& list) {
        bool changed = false;
        WallTime now = now_();
        for (auto& r : list) {
            if (r.state != JobRecord::State::printing) continue;
            r.state = JobRecord::State::failed;
            r.finished = now;
            r.reason = "interrupted";
            r.message = std::string(interruptedMessage);
            changed = true;
        }
        return changed;
    });
}

// --- status.json ----------------------------------------------------------

std::optional<ServerStatus> JobHistoryStore::serverStatus() {
    return queue_.sync([&]() -> std::optional<ServerStatus> {
        auto bytes = reader().read(statusPath(), maxStatusBytes);
        if (!bytes) return std::nullopt;
        auto parsed = json::parse(*bytes);
        if (!parsed) return std::nullopt;
        return ServerStatus::fromJSON(*parsed);
    });
}

void JobHistoryStore::writeServerStatus(const ServerStatus& status) {
    queue_.sync([&] {
        (void)files::createDirectories(directory_);
        (void)files::atomicWrite(statusPath(), json::writeCompact(status.toJSON()), 0600,
                                 files::Durability::unsynced);
    });
}

// --- reprint copies -------------------------------------------------------

std::optional<std::string> JobHistoryStore::storeReprintPayload(std::string_view bytes, std::string_view name,
                                                                const fs::path* sameBytes) {
    if (!isPlainFileName(name)) return std::nullopt;
    // Off the queue: each job's copy is its own file, and its fsyncs need
    // not wait for the history's.
    std::shared_lock sweep(reprintFolderMutex_);
    (void)files::createDirectories(reprintFolder());
    std::string fileName = std::string(name) + ".bin";
    const fs::path path = reprintFolder() / fileName;
    if (sameBytes) {
        // Only a file of the payload's size stands for it: one cut short on
        // the way would reprint less than was printed.
        std::error_code ec;
        const auto size = fs::file_size(*sameBytes, ec);
        if (!ec && size == bytes.size() && files::atomicLink(*sameBytes, path)) return fileName;
    }
    if (!files::atomicWrite(path, bytes)) return std::nullopt;
    return fileName;
}

std::optional<std::string> JobHistoryStore::loadReprintPayload(std::string_view fileName) {
    if (!isPlainFileName(fileName)) return std::nullopt;
    return queue_.sync([&]() -> std::optional<std::string> {
        auto bytes = reader().read(reprintFolder() / std::string(fileName), maxReprintBytes);
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    });
}

// --- command markers ------------------------------------------------------

std::vector<JobHistoryStore::PendingCommand> JobHistoryStore::pendingCommands() {
    std::vector<PendingCommand> out;
    auto entries = files::listDirectory(commandsFolder());
    if (!entries) return out;
    std::lock_guard g(stuckMarkersMutex_);
    std::set<std::string, std::less<>> listed;
    for (const auto& e : *entries) {
        listed.insert(e.name);
        auto stuck = stuckMarkers_.find(e.name);
        bool seenBefore = stuck != stuckMarkers_.end() && stuck->second == e.modified;

        std::optional<PendingCommand> pending;
        std::string_view name(e.name);
        if (std::size_t dash = name.find('-'); dash != std::string_view::npos)
            if (auto command = commandFromRaw(name.substr(0, dash)))
                pending = PendingCommand{*command, std::string(name.substr(dash + 1))};

        std::error_code removeError, statusError;
        fs::remove_all(e.path, removeError);
        bool gone = fs::symlink_status(e.path, statusError).type() == fs::file_type::not_found;
        if (gone) stuckMarkers_.erase(e.name);
        else stuckMarkers_[e.name] = e.modified;

        // A marker that would not go away was already obeyed once; doing it
        // again every tick would reprint the same label every second.
        if (pending && !seenBefore) out.push_back(std::move(*pending));
    }
    std::erase_if(stuckMarkers_, [&](const auto& kv) { return !listed.contains(kv.first); });
    return out;
}

std::expected<void, files::FileError> JobHistoryStore::postCommand(Command command, std::string_view jobID) {
    fs::path marker = commandsFolder() / (std::string(toRaw(command)) + "-" + std::string(jobID));
    if (jobID.find('/') != std::string_view::npos || jobID.find('\0') != std::string_view::npos)
        return std::unexpected(files::makeError(marker, EINVAL, "Cannot name a marker"));
    if (auto made = files::createDirectories(commandsFolder()); !made) return std::unexpected(made.error());
    // Created in place, never through a temporary file: the server lists and
    // deletes everything in this folder, a temporary name included.
    if (auto written = files::appendFile(marker, ""); !written) return written;
    // A fresh date: a marker that the server could not delete is obeyed again
    // when the user asks again.
    std::error_code ec;
    fs::last_write_time(marker, fs::file_time_type::clock::now(), ec);
    return {};
}

} // namespace brevanto::server
