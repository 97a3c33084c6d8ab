#pragma once
// The server's poller for work that does not arrive over IPP. Every 2 s one
// tick, on the watcher's own serial queue, takes the print requests waiting
// in the inbox folder, releases held jobs whose device has since been
// approved (or is this computer), and prints the settled files of every enabled watched folder on
// the folder's printer, each through the local job road. The server creates
// one watcher once its IPP listener is bound and keeps it for its life.
//
// A file is taken once it has not changed for 1.5 s, so a file still being
// written waits. Firings that fall due during a long tick (a job's delivery
// with its retries) merge into one later tick: ticks never overlap.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BrevantoPrintServer/intake/LocalJobRoad.h"
#include "BrevantoPrintServer/ipp/DeviceIdentity.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/Files.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/InboxJob.h"
#include "shared-model/PrinterConfigDocument.h"
#include "shared-model/WatchedFolderConfig.h"

namespace brevanto::server {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

inline constexpr std::chrono::milliseconds fileSettleTime{1500};

// The largest file a watched folder or an inbox request may hand over; no
// label job comes near it, and a link to an endless device cannot fill the
// server's memory.
inline constexpr std::uintmax_t maxIntakeFileBytes = std::uintmax_t(256) << 20;
// The largest inbox request: a few lines of JSON.
inline constexpr std::uintmax_t maxInboxRequestBytes = std::uintmax_t(1) << 20;

// A file handed over by a folder or the inbox: a regular file, not reached
// through a symbolic link, never blocking the reader, and at most `maxBytes`
// (see files::readRegularFile); a failure is logged under `tag` ("[Watch]",
// "[Inbox]") with its reason.
std::expected<std::string, files::FileError> readIntakeFile(const std::filesystem::path& path,
                                                            std::uintmax_t maxBytes, std::string_view tag);

// Ready: no folder, and unchanged for at least 1.5 s at `now`. An entry
// whose attributes could not be read counts as ready; a modification time
// in the future is not ready until the clock has passed it by 1.5 s.
bool isFileReady(const files::DirectoryEntry& entry, std::chrono::system_clock::time_point now);

// The text after the last "." of a file name, lower-cased; "" for none
// (and for a name that only begins with a dot).
std::string lowercasedExtension(std::string_view fileName);

// "a.zpl" moved into a folder that already holds one: "a-<unix seconds>.zpl",
// then "a-<unix seconds>-2.zpl", "-3" … for the attempt `n` (1 is the first
// clash name).
std::string clashName(std::string_view fileName, std::int64_t unixSeconds, int n);

// Whether `file` is one of the direct-print handler's own downloads: a file
// named "bvprint-" + UUID + "." + extension directly in the user's temporary
// folder (`temporaryFolder`, the system's when empty). Only those may be
// deleted for an inbox request.
bool isDirectPrintDownload(const std::filesystem::path& file, const std::filesystem::path& temporaryFolder = {});

class FolderWatcher {
public:
    // Takes the place of the tick's held-job release (tests that time the tick).
    using HeldJobRelease = std::function<void(const model::PrinterConfigDocument&, LocalJobRoad&)>;

    static constexpr std::string_view queueLabel = "com.brevanto.print.folderwatcher";
    static constexpr double standardInterval = 2.0;

    struct Options {
        model::ConfigStore* configStore = nullptr;  // ConfigStore::shared() when null
        std::filesystem::path inboxDirectory;       // the configuration directory's "inbox" when empty
        std::shared_ptr<dispatch::Clock> timerClock; // the system's when null (tests: a manual one)
        WallClock now;                              // file ages and clash names; the system clock when empty
        LocalJobRoad::Notify notify;                // the notifier program when empty
        std::filesystem::path temporaryFolder;      // where direct-print downloads lie; the system's when empty
        HeldJobRelease releaseHeldJobs;             // the watcher's own releaseHeldJobs when empty
        ipp::InterfaceAddresses localAddresses;     // the host's own addresses when empty (tests)
    };

    // `dependencies` as for LocalJobRoad (jobStore and printerState set).
    // Creates the queue; touches no file and starts nothing.
    FolderWatcher(PrintRoadDependencies dependencies, Options options);
    explicit FolderWatcher(PrintRoadDependencies dependencies);
    ~FolderWatcher(); // stops the timer; a tick that is running finishes first
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Creates the inbox folder (a failure is ignored: the inbox then lists
    // as empty), starts the timer (first tick one interval from now) and
    // logs "[Watch] folder watcher started (inbox: <path>)". Call once.
    void startWatching(double intervalSeconds);

    const std::filesystem::path& inboxDirectory() const { return inboxDirectory_; }
    dispatch::SerialQueue& queue() { return queue_; }
    LocalJobRoad& road() { return road_; }

    // The steps of a tick. They run on the caller's thread and are meant for
    // the watcher's queue (tests call them there through queue().sync).
    void processInbox();
    // One request: printed on the printer it names (by name, ignoring case;
    // else the first printer), its file deleted afterwards when it asks and
    // the file is a direct-print download.
    void processInboxJob(const model::InboxJob& request);
    // Prints every job held for approval (no hold reason "offline") whose
    // device now passes the device test against `document`, oldest first, on
    // the printer it was sent to (else the document's first), then deletes
    // its held files whatever the outcome. A job whose document is gone is
    // discarded; without printers every job waits.
    void releaseHeldJobs(const model::PrinterConfigDocument& document);
    void scanWatchedFolder(const model::WatchedFolderConfig& folder, const std::vector<model::PrinterConfig>& printers);
    // Prints one file of a folder; true when it counts as printed. Never
    // moves or deletes the file.
    bool printWatchedFile(const std::filesystem::path& file, bool isPDF, std::string_view extension,
                          const model::WatchedFolderConfig& folder, const model::PrinterConfig& printer,
                          const std::string& fileName);
    // Deletes the file (printed, "delete" mode) or moves it into "Printed" or
    // "Failed" beside it. False when it could do neither (logged).
    bool finishWatchedFile(const std::filesystem::path& file, const model::WatchedFolderConfig& folder, bool printed);

private:
    struct Seen {
        std::uintmax_t size = 0;
        std::chrono::system_clock::time_point modified{};
    };

    void watcherTick();
    std::chrono::system_clock::time_point now() const { return now_(); }
    // Files handled before that could not be removed, so they are not
    // printed again while they stay unchanged.
    // Logs once that `entry` is no regular file and leaves it alone.
    void skipUnreadable(const files::DirectoryEntry& entry, std::string_view tag);
    bool alreadyHandled(const files::DirectoryEntry& entry) const;
    void rememberHandled(const files::DirectoryEntry& entry);
    void forgetVanished(const std::filesystem::path& folder, const std::vector<files::DirectoryEntry>& listing);

    model::ConfigStore& config_;
    std::filesystem::path inboxDirectory_;
    std::filesystem::path temporaryFolder_;
    WallClock now_;
    HeldJobRelease releaseHeldJobs_;
    ipp::InterfaceAddresses localAddresses_;
    LocalJobRoad road_;
    std::map<std::filesystem::path, Seen> handled_; // only on the queue
    // Declared last: the timer goes first, then the queue's thread, while
    // everything a tick uses is still there.
    dispatch::SerialQueue queue_;
    std::unique_ptr<dispatch::RepeatingTimer> timer_;
};

} // namespace brevanto::server
