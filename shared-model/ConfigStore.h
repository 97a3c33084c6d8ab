#pragma once
// The configuration directory's two kinds of file: printers.json and the
// held jobs. Every read goes to the file (nothing is cached), so a change one
// program saves is seen by the other at its next read. Within a program the
// store's serial queue orders the file work; between programs consistency
// rests on whole-file atomic replaces.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "shared-model/HeldJob.h"
#include "shared-model/PrinterConfigDocument.h"

namespace brevanto::model {

struct ConfigStoreError {
    enum class Code {
        createDirectory,  // the configuration or held folder could not be made
        write,            // a file could not be written; the old one stays whole
        unreadable,       // printers.json exists but cannot be read, so a setter would lose it
        undecodable,      // printers.json exists but does not decode
        moveAside,        // an undecodable printers.json could not be set aside
        invalidFileName,  // a held job's id or documentFile is not one plain file name
    };
    Code code = Code::write;
    std::string message; // names the file
    std::filesystem::path path;
    int errnoValue = 0;
};

class ConfigStore {
public:
    using Result = std::expected<void, ConfigStoreError>;

    // The largest files read: anything larger is not one this system wrote
    // (a hundred printers take well under a megabyte; a held document is a
    // job the server took in, at most the largest IPP request it takes).
    // Each file is read only when it is a regular file and not a symbolic
    // link, without blocking; a file refused is told once on standard output
    // ("[ConfigStore] Couldn't read <path>: <why>") and reads as missing.
    static constexpr std::uintmax_t maxDocumentBytes = std::uintmax_t(16) << 20;
    static constexpr std::uintmax_t maxHeldJSONBytes = std::uintmax_t(1) << 20;
    static constexpr std::uintmax_t maxHeldDocumentBytes = std::uintmax_t(512) << 20;

    // directory = the data home ($XDG_DATA_HOME, default ~/.local/share)
    // followed by each folder name; fileURL = directory / fileName. Touches
    // no file.
    ConfigStore(std::vector<std::string> folderNames, std::string fileName);
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    // The process-wide store: Brevanto/BrevantoPrintColour/printers.json,
    // created on first use from any thread.
    static ConfigStore& shared();

    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& fileURL() const { return fileURL_; }
    std::filesystem::path heldFolder() const { return directory_ / "held"; }
    // Callers may run their own work here; the operations below may be
    // called from such work (they then run inline).
    dispatch::SerialQueue& queue() { return queue_; }

    // The document as stored now. Never fails: a missing or unreadable file
    // gives the empty document silently. An undecodable one prints
    // "[ConfigStore] Failed to decode <path>: line L, column C: <reason>" on
    // standard output, once for each content the file has while it does not
    // decode, and gives the document this store last read well (the empty
    // one when none), so work under way goes on with it.
    PrinterConfigDocument document();
    PrinterConfigDocument loadDocument() { return document(); }
    // The same document, read from the file as freshly, but shared and
    // read-only: the store keeps it as the one it last read well, so a
    // caller that only looks at it makes no copy.
    std::shared_ptr<const PrinterConfigDocument> documentView();
    // The same, except that a printers.json that exists but cannot be read
    // for the moment (the process is out of descriptors or memory) is an
    // `unreadable` error, and one that does not decode an `undecodable`
    // one: its printers may still be meant, so a caller must not act as if
    // there were none.
    std::expected<PrinterConfigDocument, ConfigStoreError> readDocument();
    // errno values of a read that may succeed when tried again.
    static bool isTransientReadError(int errnoValue);
    std::vector<WatchedFolderConfig> watchedFolders();

    // Replaces printers.json as a whole (folders 0700, file 0600).
    Result save(const PrinterConfigDocument& doc);

    // Load, change one part, write back; every other field is kept as read.
    // An existing printers.json that does not decode is first moved aside to
    // printers.json.unreadable-<time>; one that exists but cannot be read
    // makes the setter fail without writing.
    Result setPrinters(std::vector<PrinterConfig> printers); // also sets version 1
    Result setWatchedFolders(std::vector<WatchedFolderConfig> folders);
    Result setSharing(bool bonjourSharingEnabled, bool airPrintEnabled);
    Result setEmailAccounts(std::vector<EmailAccount> accounts);
    Result setAllowedDevices(std::vector<AllowedDevice> devices);

    // Writes held/<documentFile> (the bytes unchanged), then held/<id>.json.
    // Saving the same id again replaces both. The id and documentFile must
    // each be one plain file name.
    Result saveHeldJob(const HeldJob& job, std::string_view documentBytes);
    // Every held/*.json that reads and decodes, oldest first. Never fails.
    std::vector<HeldJob> heldJobs();
    // The same, read on the calling thread rather than the store's queue,
    // for a reader that must not hold up the queue's other work while it
    // reads a folder of large files (it only reads, and each file is
    // replaced whole).
    std::vector<HeldJob> readHeldJobs() const;
    std::optional<std::string> heldDocumentData(const HeldJob& job);
    // Deletes held/<id>.json and held/<documentFile>; errors are ignored.
    void removeHeldJob(const HeldJob& job);
    // Deletes what a save killed half-way leaves in "held", once older than
    // `olderThan`: write temporaries, and documents that no held job names
    // (the document is written before its JSON). While any held JSON fails
    // to decode, its document cannot be told apart and every document stays.
    // Returns how many files went.
    std::size_t removeAbandonedHeldFiles(std::chrono::seconds olderThan);

    // One component of a path: not empty, not "." or "..", no "/" or NUL.
    static bool isPlainFileName(std::string_view name);

private:
    template <class Change>
    Result update(Change&& change);
    std::shared_ptr<const PrinterConfigDocument> loadOnQueue();
    std::expected<std::shared_ptr<const PrinterConfigDocument>, ConfigStoreError> readOnQueue();
    Result writeOnQueue(const PrinterConfigDocument& doc);

    std::filesystem::path directory_;
    std::filesystem::path fileURL_;
    dispatch::SerialQueue queue_;
    // On the queue: what the last good reading gave, and the size and hash
    // of the undecodable content last reported.
    std::shared_ptr<const PrinterConfigDocument> lastGood_;
    std::optional<std::pair<std::size_t, std::size_t>> reportedUndecodable_;
};

} // namespace brevanto::model
