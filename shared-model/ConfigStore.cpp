/*
 * Keeps the printer configuration in one file and each held job as two files, a JSON record beside
 * its document. Disk access runs on queue_; the helpers ending in OnQueue and readHeldJobs expect
 * to be there already. documentView falls back to the last good reading or a default document,
 * while readDocument passes errors on. The setters go through update, which rereads the file,
 * changes one part and writes the whole back; save writes its document without reading first.
 */
#include "shared-model/ConfigStore.h"

#include <algorithm>
#include <functional>
#include <set>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/Files.h"
#include "platform/files/GuardedFileReader.h"
#include "platform/time/Time.h"
#include "shared-model/Edition.h"

namespace brevanto::model {

namespace fs = std::filesystem;

namespace {

// The store's own lines. Kept in one place so they can go to the server
// log once there is one; the decode line stays on standard output.
void storeMessage(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void reportDecodeFailure(const fs::path& path, const std::string& reason) {
    storeMessage("[ConfigStore] Failed to decode " + path.string() + ": " + reason);
}

void reportMovedAside(const fs::path& from, const fs::path& to) {
    storeMessage("[ConfigStore] Moved the unreadable " + from.string() + " aside to " + to.string() +
                 " before writing a new one");
}

// Every file of the folder is read this way: people and other programs can
// put a FIFO, a link to a device or a file of any size in its place.
files::GuardedFileReader& reader() {
    // Made on first use and never deleted, so it still works if a store is used while static
    // objects are being destroyed at exit.
    static files::GuardedFileReader* instance =
        new files::GuardedFileReader([](const std::string& line) { storeMessage("[ConfigStore] " + line); });
    return *instance;
}

ConfigStoreError errorFrom(ConfigStoreError::Code code, const files::FileError& e) {
    return ConfigStoreError{code, e.message, e.path, e.code};
}

ConfigStoreError invalidName(const fs::path& folder, std::string_view what, std::string_view name) {
    std::string msg = "A held job's ";
    msg += what;
    msg += " must be one plain file name, not \"";
    msg += name;
    msg += "\"";
    return ConfigStoreError{ConfigStoreError::Code::invalidFileName, std::move(msg), folder, EINVAL};
}

// The base folder that the folder names are appended to: the user's data
// home, the same one every program of the system resolves.
fs::path dataHome() { return files::configurationDirectory().parent_path().parent_path(); }

// Tells a job's record from the other files of the held folder: "a.json" counts, "a.pdf" and the
// hidden ".a.json" do not.
bool isHeldJSONName(const std::string& name) {
    static constexpr std::string_view ext = ".json";
    return !name.starts_with('.') && name.size() > ext.size() && name.ends_with(ext);
}

} // namespace

ConfigStore::ConfigStore(std::vector<std::string> folderNames, std::string fileName)
    : queue_("com.brevanto.print.configstore") {
    fs::path dir = dataHome();
    for (const auto& name : folderNames) dir /= name;
    directory_ = dir;
    fileURL_ = dir / fileName;
}

ConfigStore& ConfigStore::shared() {
    static ConfigStore store({"Brevanto", std::string(Edition::folderName)}, "printers.json");
    return store;
}

// Checks a name before it is joined to the held folder: ".." or "a/b" would lead elsewhere, and a
// NUL would cut the path short once it is passed as a C string.
bool ConfigStore::isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// ---- printers.json ----------------------------------------------------------

bool ConfigStore::isTransientReadError(int errnoValue) {
    // Shortages of descriptors or memory and interrupted calls say nothing about the file itself,
    // so readOnQueue reports them instead of treating the file as missing.
    return errnoValue == EMFILE || errnoValue == ENFILE || errnoValue == ENOMEM || errnoValue == EAGAIN ||
           errnoValue == EINTR;
}

std::shared_ptr<const PrinterConfigDocument> ConfigStore::loadOnQueue() {
    auto doc = readOnQueue();
    if (doc) return std::move(*doc);
    // Undecodable content brings back the last good reading, so a badly edited file does not make
    // known printers vanish. Before any good reading a default document is returned.
    if (doc.error().code == ConfigStoreError::Code::undecodable && lastGood_) return lastGood_;
    return std::make_shared<const PrinterConfigDocument>();
}

std::expected<std::shared_ptr<const PrinterConfigDocument>, ConfigStoreError> ConfigStore::readOnQueue() {
    auto bytes = reader().read(fileURL_, maxDocumentBytes);
    if (!bytes && isTransientReadError(bytes.error().code))
        return std::unexpected(errorFrom(ConfigStoreError::Code::unreadable, bytes.error()));
    // A missing file is no error: it gives a default document, which also becomes lastGood_. Only
    // decode can fail below, so bytes holds a value wherever it is dereferenced.
    auto doc = bytes ? PrinterConfigDocument::decode(*bytes) : PrinterConfigDocument{};
    if (!doc) {
        // Every request and tick reads the file: one line for each content
        // it has while broken, not one for every reading.
        const std::pair<std::size_t, std::size_t> content{bytes->size(), std::hash<std::string>{}(*bytes)};
        if (reportedUndecodable_ != content) reportDecodeFailure(fileURL_, doc.error());
        reportedUndecodable_ = content;
        return std::unexpected(ConfigStoreError{ConfigStoreError::Code::undecodable,
                                                fileURL_.string() + " does not decode: " + doc.error(), fileURL_,
                                                EINVAL});
    }
    // Forgetting the reported content here means that the same broken bytes, should they come back
    // after a good reading, are reported again.
    reportedUndecodable_.reset();
    // Kept shared: remembering the last good reading copies nothing.
    lastGood_ = std::make_shared<const PrinterConfigDocument>(std::move(*doc));
    return lastGood_;
}

ConfigStore::Result ConfigStore::writeOnQueue(const PrinterConfigDocument& doc) {
    // The folder must exist before the file can be written into it. Modes 0700 and 0600 ask for
    // access by the owner alone; the document also holds the e-mail accounts.
    if (auto r = files::createDirectories(directory_, 0700); !r)
        return std::unexpected(errorFrom(ConfigStoreError::Code::createDirectory, r.error()));
    if (auto r = files::atomicWrite(fileURL_, doc.encode(), 0600); !r)
        return std::unexpected(errorFrom(ConfigStoreError::Code::write, r.error()));
    return {};
}

PrinterConfigDocument ConfigStore::document() { return *documentView(); }

// The view stays unchanged after later reads and writes: a new reading puts another object into
// lastGood_ and never alters the one handed out.
std::shared_ptr<const PrinterConfigDocument> ConfigStore::documentView() {
    return queue_.sync([this] { return loadOnQueue(); });
}

std::expected<PrinterConfigDocument, ConfigStoreError> ConfigStore::readDocument() {
    auto doc = queue_.sync([this] { return readOnQueue(); });
    if (!doc) return std::unexpected(std::move(doc.error()));
    return **doc;
}

std::vector<WatchedFolderConfig> ConfigStore::watchedFolders() { return documentView()->watchedFolders; }

ConfigStore::Result ConfigStore::save(const PrinterConfigDocument& doc) {
    return queue_.sync([&] { return writeOnQueue(doc); });
}

// Reading, changing and writing share one block on the queue. Split up, two setters could start
// from the same old document, and the later write would undo the earlier one.
template <class Change>
ConfigStore::Result ConfigStore::update(Change&& change) {
    return queue_.sync([&]() -> Result {
        PrinterConfigDocument doc;
        std::optional<fs::path> movedAside;
        auto bytes = reader().read(fileURL_, maxDocumentBytes);
        if (!bytes) {
            // Only a file that is not there may be replaced by a fresh
            // document; one we merely cannot read still holds the user's
            // printers.
            if (bytes.error().code != ENOENT)
                return std::unexpected(errorFrom(ConfigStoreError::Code::unreadable, bytes.error()));
        } else if (auto decoded = PrinterConfigDocument::decode(*bytes)) {
            doc = std::move(*decoded);
        } else {
            reportDecodeFailure(fileURL_, decoded.error());
            fs::path aside = fileURL_;
            aside += ".unreadable-" + timefmt::iso8601(timefmt::Clock::now());
            fs::path candidate = aside;
            struct stat st {};
            // rename replaces an existing target without asking, so a free name is looked for
            // first: the plain one, then with "-2", "-3" and so on added. lstat also counts a
            // dangling link as taken.
            for (int n = 2; ::lstat(candidate.c_str(), &st) == 0; ++n) {
                candidate = aside;
                candidate += "-" + std::to_string(n);
            }
            if (::rename(fileURL_.c_str(), candidate.c_str()) != 0)
                return std::unexpected(errorFrom(ConfigStoreError::Code::moveAside,
                                                 files::makeError(fileURL_, errno, "Cannot move aside")));
            reportMovedAside(fileURL_, candidate);
            movedAside = candidate;
        }
        change(doc);
        auto written = writeOnQueue(doc);
        // A failed write leaves the old file where it was, undecodable or not.
        if (!written && movedAside) ::rename(movedAside->c_str(), fileURL_.c_str());
        return written;
    });
}

ConfigStore::Result ConfigStore::setPrinters(std::vector<PrinterConfig> printers) {
    // update calls the change at most once, so the list can be moved into the document.
    return update([&](PrinterConfigDocument& d) {
        d.version = 1;
        d.printers = std::move(printers);
    });
}

ConfigStore::Result ConfigStore::setWatchedFolders(std::vector<WatchedFolderConfig> folders) {
    return update([&](PrinterConfigDocument& d) { d.watchedFolders = std::move(folders); });
}

ConfigStore::Result ConfigStore::setSharing(bool bonjourSharingEnabled, bool airPrintEnabled) {
    return update([&](PrinterConfigDocument& d) {
        d.bonjourSharingEnabled = bonjourSharingEnabled;
        d.airPrintEnabled = airPrintEnabled;
    });
}

ConfigStore::Result ConfigStore::setEmailAccounts(std::vector<EmailAccount> accounts) {
    return update([&](PrinterConfigDocument& d) { d.emailAccounts = std::move(accounts); });
}

ConfigStore::Result ConfigStore::setAllowedDevices(std::vector<AllowedDevice> devices) {
    return update([&](PrinterConfigDocument& d) { d.allowedDevices = std::move(devices); });
}

// ---- held jobs --------------------------------------------------------------

ConfigStore::Result ConfigStore::saveHeldJob(const HeldJob& job, std::string_view documentBytes) {
    return queue_.sync([&]() -> Result {
        const fs::path held = heldFolder();
        if (!isPlainFileName(job.id)) return std::unexpected(invalidName(held, "id", job.id));
        if (!isPlainFileName(job.documentFile))
            return std::unexpected(invalidName(held, "documentFile", job.documentFile));
        // With id "a" and documentFile "a.json" both writes would go to the same file, and the
        // record would replace the document.
        if (job.documentFile == job.id + ".json")
            return std::unexpected(invalidName(held, "documentFile (the same as its JSON file)", job.documentFile));
        if (auto r = files::createDirectories(held, 0700); !r)
            return std::unexpected(errorFrom(ConfigStoreError::Code::createDirectory, r.error()));
        // The document goes first and the record second: heldJobs finds a job by its record, so a
        // newly listed job already has its document. A failure in between leaves a document
        // without a record, which removeAbandonedHeldFiles clears once it is old enough.
        if (auto r = files::atomicWrite(held / job.documentFile, documentBytes, 0600); !r)
            return std::unexpected(errorFrom(ConfigStoreError::Code::write, r.error()));
        if (auto r = files::atomicWrite(held / (job.id + ".json"), json::writePretty(job.toJSON()) + "\n", 0600); !r)
            return std::unexpected(errorFrom(ConfigStoreError::Code::write, r.error()));
        return {};
    });
}

std::size_t ConfigStore::removeAbandonedHeldFiles(std::chrono::seconds olderThan) {
    return queue_.sync([&] {
        const fs::path held = heldFolder();
        std::size_t removed = files::removeAbandonedTemporaries(held, olderThan);
        auto entries = files::listDirectory(held);
        if (!entries) return removed;
        std::set<std::string> named;
        for (const auto& entry : *entries) {
            if (!isHeldJSONName(entry.name)) continue;
            auto bytes = reader().read(entry.path, maxHeldJSONBytes);
            auto parsed = bytes ? json::parse(*bytes) : std::optional<json::Json>();
            auto job = parsed ? HeldJob::fromJSON(*parsed) : std::nullopt;
            // A record that cannot be read or decoded might name any of the documents, so no
            // document is deleted in this run.
            if (!job) return removed;
            named.insert(job->documentFile);
        }
        const auto now = std::chrono::system_clock::now();
        for (const auto& entry : *entries) {
            // A file goes only if it is regular, is neither a record nor a write temporary, is
            // named by no record and is older than the limit. With 3600 seconds, one changed
            // exactly 3600 seconds ago stays.
            if (!entry.isRegularFile || isHeldJSONName(entry.name) || files::isWriteTemporaryName(entry.name) ||
                named.contains(entry.name) || now - entry.modified <= olderThan)
                continue;
            if (::unlink(entry.path.c_str()) == 0) ++removed;
        }
        return removed;
    });
}

std::vector<HeldJob> ConfigStore::heldJobs() {
    return queue_.sync([this] { return readHeldJobs(); });
}

std::vector<HeldJob> ConfigStore::readHeldJobs() const {
    std::vector<HeldJob> jobs;
    auto entries = files::listDirectory(heldFolder());
    if (!entries) return jobs;
    // Name order makes ties in createdAt come out the same way every time.
    std::sort(entries->begin(), entries->end(),
              [](const files::DirectoryEntry& a, const files::DirectoryEntry& b) { return a.name < b.name; });
    // A step that fails skips just this file, so one damaged record does not hide the other jobs.
    for (const auto& entry : *entries) {
        if (!isHeldJSONName(entry.name)) continue;
        auto bytes = reader().read(entry.path, maxHeldJSONBytes);
        if (!bytes) continue;
        auto parsed = json::parse(*bytes);
        if (!parsed) continue;
        auto job = HeldJob::fromJSON(*parsed);
        if (!job) continue;
        // Without a stored id the job is named after its file, so that
        // removing it removes that file.
        if (!json::readOptionalString(*parsed, "id"))
            job->id = entry.name.substr(0, entry.name.size() - std::string_view(".json").size());
        // The names come from a file that may have been edited by hand, and callers hand them back
        // to heldDocumentData and removeHeldJob, so a job with a name that is not plain is left
        // out.
        if (!isPlainFileName(job->id) || !isPlainFileName(job->documentFile)) continue;
        jobs.push_back(std::move(*job));
    }
    // A stable sort keeps the name order for equal times: a, b and c created at 5, 3 and 5 come
    // out as b, a, c.
    std::stable_sort(jobs.begin(), jobs.end(),
                     [](const HeldJob& a, const HeldJob& b) { return a.createdAt < b.createdAt; });
    return jobs;
}

std::optional<std::string> ConfigStore::heldDocumentData(const HeldJob& job) {
    return queue_.sync([&]() -> std::optional<std::string> {
        if (!isPlainFileName(job.documentFile)) return std::nullopt;
        auto bytes = reader().read(heldFolder() / job.documentFile, maxHeldDocumentBytes);
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    });
}

void ConfigStore::removeHeldJob(const HeldJob& job) {
    queue_.sync([&] {
        const fs::path held = heldFolder();
        // The record goes first, so an interruption leaves an unlisted document for the later
        // sweep and not a listed job without its document. Results are ignored, and a file already
        // gone changes nothing.
        if (isPlainFileName(job.id)) ::unlink((held / (job.id + ".json")).c_str());
        if (!job.documentFile.empty() && isPlainFileName(job.documentFile))
            ::unlink((held / job.documentFile).c_str());
    });
}

} // namespace brevanto::model
