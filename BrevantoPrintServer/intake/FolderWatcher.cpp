/*
 * Collects print jobs from three sources and hands them to road_: request files in an inbox,
 * documents held until the sending device is allowed, and files dropped into watched folders. A
 * repeating timer on queue_ runs a tick that visits them in that order. Each source reads the
 * bytes, picks a printer, fills a LocalJob and then clears its original away by deleting it,
 * moving it or dropping the held record. Files that were dealt with but could not be cleared away,
 * or that could not be read, are noted in handled_ by path, size and time, so later ticks pass
 * over them until they change.
 */
#include "BrevantoPrintServer/intake/FolderWatcher.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrintServer/intake/RawLanguageDetection.h"
#include "platform/files/GuardedFileReader.h"
#include "platform/json/Json.h"
#include "platform/text/Numbers.h"
#include "platform/text/Unicode.h"

namespace brevanto::server {

namespace fs = std::filesystem;

namespace {

// File names and requests come from other programs: written out in log lines.
std::string shown(std::string_view text) { return text::escapingControlCharacters(text); }

bool isHidden(std::string_view name) { return name.starts_with("."); }

std::string errorText(int code) { return std::strerror(code); }

// The raw file's language: the one its extension names; for "prn" and "txt"
// (and, in the inbox, any other extension) the one its first commands show;
// else the printer's own.
std::string rawFileLanguage(std::string_view extension, std::string_view text, const model::PrinterConfig& printer,
                            bool contentDecidesUnknownExtensions) {
    // An extension that names a real language wins without a look at the content. "AUTO" asks for
    // the content to be examined, as does an unknown extension when the flag is set. If the
    // content shows nothing either, the printer's configured language is used.
    const auto named = rawLanguageForExtension(extension);
    if (named && *named != "AUTO") return *named;
    if (named || contentDecidesUnknownExtensions)
        if (auto found = rawLanguageForContent(text)) return *found;
    return printer.language;
}

// Empty bytes in the result mean that the text alone is the whole file. The bytes are kept only
// when rawFileText changed something, so the original form is not lost.
RawCommandFile rawCommandFile(std::string bytes, std::string language) {
    std::string text = rawFileText(bytes);
    if (text == bytes) bytes.clear(); // UTF-8 already: the text is the bytes
    return {std::move(language), std::move(text), std::move(bytes)};
}

// Moves without ever replacing a file: renameat2 refuses a taken name, so
// two files of the same name cannot overwrite each other.
std::expected<void, int> moveNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    // These two codes mean that the call or its flag is not supported here. Any other error goes
    // back to the caller, which takes EEXIST as the sign to try another name.
    if (err != EINVAL && err != ENOSYS) return std::unexpected(err);
    // A file system without the flag: check, then rename.
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link counts as a taken name; a
    // plain exists would miss it and the rename would replace it.
    if (fs::exists(fs::symlink_status(to, ec))) return std::unexpected(EEXIST);
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return std::unexpected(errno);
}

} // namespace

// Logs the failure itself, under the caller's tag, and still returns the error, so callers need
// only decide what becomes of the file.
std::expected<std::string, files::FileError> readIntakeFile(const fs::path& path, std::uintmax_t maxBytes,
                                                            std::string_view tag) {
    auto bytes = files::readRegularFile(path, maxBytes);
    if (bytes) return bytes;
    const int code = bytes.error().code;
    // The size limit gets its own wording, in whole MiB: the shift by 20 divides by 1,048,576, so
    // 5,242,880 bytes is shown as 5.
    const std::string why = code == EFBIG ? "it is larger than the " +
                                                numbers::toString(static_cast<std::uint64_t>(maxBytes >> 20)) +
                                                " MiB a job may be"
                                          : files::describeReadFault(bytes.error(), maxBytes);
    serverLog(std::string(tag) + " couldn't read " + shown(path.string()) + ": " + why);
    return bytes;
}

// Writing to a file renews its modification time, so a file still being copied keeps failing this
// test until it has been left alone for fileSettleTime. A time in the future gives a negative age
// and also holds the file back. Folders are refused, which keeps the Printed and Failed subfolders
// from being taken as jobs.
bool isFileReady(const files::DirectoryEntry& entry, std::chrono::system_clock::time_point now) {
    if (entry.isDirectory) return false;
    return now - entry.modified >= fileSettleTime;
}

// "Label.PDF" gives "pdf" and "a.tar.gz" gives "gz". A name without a dot, one that ends in its
// only dot, or one whose only dot comes first, such as ".zpl", gives an empty string. Only ASCII
// letters are lowered, so the result does not depend on the locale.
std::string lowercasedExtension(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(fileName.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// Puts the time, and from the second try on a counter, before the extension so that the file type
// survives. "label.zpl" at 1714557600 becomes "label-1714557600.zpl" for n = 1 and
// "label-1714557600-2.zpl" for n = 2.
std::string clashName(std::string_view fileName, std::int64_t unixSeconds, int n) {
    const std::size_t dot = fileName.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot != 0;
    std::string name(hasExtension ? fileName.substr(0, dot) : fileName);
    // Appended piece by piece: g++ 12 -O3 warns falsely (-Wrestrict) on "-" + text.
    name += '-';
    name += numbers::toString(unixSeconds);
    if (n > 1) {
        name += '-';
        name += numbers::toString(static_cast<std::int64_t>(n));
    }
    if (hasExtension) name += fileName.substr(dot);
    return name;
}

// Decides whether processInboxJob may delete a file. Both the name pattern and the folder must
// match, and any error while resolving the folders counts as no.
bool isDirectPrintDownload(const fs::path& file, const fs::path& temporaryFolder) {
    const std::string name = file.filename().string();
    constexpr std::string_view prefix = "bvprint-";
    constexpr std::size_t uuidLength = 36;
    // Eight characters of prefix, 36 of UUID, a dot and at least one more character: a name
    // shorter than 46 fails here, which also keeps the substr calls below within range.
    if (!name.starts_with(prefix) || name.size() < prefix.size() + uuidLength + 2) return false;
    const std::string_view uuid = std::string_view(name).substr(prefix.size(), uuidLength);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        const char c = uuid[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) return false;
    }
    const std::string_view extension = std::string_view(name).substr(prefix.size() + uuidLength);
    // Only one plain extension is accepted: ".pdf" passes, while ".tar.gz" fails at its second
    // dot.
    if (extension.size() < 2 || extension[0] != '.') return false;
    for (const char c : extension.substr(1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;

    std::error_code ec;
    const fs::path tmp = temporaryFolder.empty() ? fs::temp_directory_path(ec) : temporaryFolder;
    if (ec) return false;
    // Only the parent folder is resolved, not the file itself, so a link is judged by where it
    // lies and not by where it points. Resolving both sides lets a temporary folder that is
    // reached through a link still match. A subfolder of it does not match.
    const fs::path folder = fs::weakly_canonical(fs::absolute(file, ec).parent_path(), ec);
    if (ec) return false;
    const fs::path expected = fs::weakly_canonical(tmp, ec);
    return !ec && folder == expected;
}

// Empty or null options fall back to the shared configuration store, an "inbox" folder beside the
// configuration, and the system clocks. The inbox default reads config_, so config_ must stay
// declared before inboxDirectory_.
FolderWatcher::FolderWatcher(PrintRoadDependencies dependencies, Options options)
    : config_(options.configStore ? *options.configStore : model::ConfigStore::shared()),
      inboxDirectory_(options.inboxDirectory.empty() ? config_.directory() / "inbox" : options.inboxDirectory),
      temporaryFolder_(std::move(options.temporaryFolder)),
      now_(options.now ? std::move(options.now) : WallClock([] { return std::chrono::system_clock::now(); })),
      releaseHeldJobs_(std::move(options.releaseHeldJobs)),
      localAddresses_(std::move(options.localAddresses)),
      road_(std::move(dependencies), std::move(options.notify)),
      queue_(std::string(queueLabel), options.timerClock ? options.timerClock : dispatch::Clock::system()) {}

FolderWatcher::FolderWatcher(PrintRoadDependencies dependencies)
    : FolderWatcher(std::move(dependencies), Options{}) {}

// The timer's callback uses this object, so the timer has to go before the members that a tick
// works with.
FolderWatcher::~FolderWatcher() { timer_.reset(); }

// The inbox is created for its owner alone, because a request in it can have any readable file
// printed. A failure to create it is not reported here: processInbox just returns while the folder
// cannot be listed.
void FolderWatcher::startWatching(double intervalSeconds) {
    (void)files::createDirectories(inboxDirectory_, 0700);
    // Going through a double keeps fractions of a second, so 0.5 is not cut to zero as a cast to
    // whole seconds would do.
    const auto interval = std::chrono::duration_cast<dispatch::Clock::Duration>(
        std::chrono::duration<double>(intervalSeconds));
    timer_ = std::make_unique<dispatch::RepeatingTimer>(queue_, interval, interval, [this] { watcherTick(); });
    serverLog("[Watch] folder watcher started (inbox: " + inboxDirectory_.string() + ")");
}

// The inbox comes first and reads the configuration anew for each request. The reading taken after
// it is shared by the held jobs and the watched folders, so both see the same printers within a
// tick.
void FolderWatcher::watcherTick() {
    processInbox();
    // One reading of printers.json serves the rest of the tick.
    const model::PrinterConfigDocument document = config_.document();
    // A release function given in the options replaces the built-in one entirely; it receives the
    // same configuration and road_ so that its jobs go the same way.
    if (releaseHeldJobs_) releaseHeldJobs_(document, road_);
    else releaseHeldJobs(document);
    for (const auto& folder : document.watchedFolders)
        if (folder.enabled) scanWatchedFolder(folder, document.printers);
}

void FolderWatcher::processInbox() {
    auto listing = files::listDirectory(inboxDirectory_, false);
    if (!listing) return;
    // Done before the loop, so that a request put back under an old name after it vanished is not
    // mistaken for the one handled earlier.
    forgetVanished(inboxDirectory_, *listing);
    for (const auto& entry : *listing) {
        // Names that start with a dot are passed over, so a program can write its request under
        // such a name and rename it when complete.
        if (isHidden(entry.name) || lowercasedExtension(entry.name) != "json") continue;
        if (!isFileReady(entry, now()) || alreadyHandled(entry)) continue;
        if (!entry.isRegularFile) {
            skipUnreadable(entry, "[Inbox]");
            continue;
        }
        auto bytes = readIntakeFile(entry.path, maxInboxRequestBytes, "[Inbox]");
        if (!bytes) {
            // Said once; read again only when it changes.
            rememberHandled(entry);
            continue;
        }
        const auto parsed = json::parse(*bytes);
        // Text that does not parse is neither logged nor remembered. The file is read again at the
        // next tick, so a request that was still incomplete is picked up once it is whole.
        if (!parsed) continue;
        const auto request = model::InboxJob::fromJSON(*parsed);
        if (!request) continue; // not an object: it stays, and is read again next time
        // Returns no result: the request is deleted next even if nothing was printed, so a failed
        // job is not tried again from the inbox.
        processInboxJob(*request);
        std::error_code ec;
        // remove also returns false when the file is already gone, but then sets no error; only a
        // real failure is logged and remembered.
        if (!fs::remove(entry.path, ec) && ec) {
            // It would be processed again at every tick: once is enough.
            serverLog("[Inbox] couldn't delete " + shown(entry.path.string()) + ": " + ec.message() +
                      " — not processed again while it stays unchanged");
            rememberHandled(entry);
        }
    }
}

void FolderWatcher::processInboxJob(const model::InboxJob& request) {
    const model::PrinterConfigDocument document = config_.document();
    if (document.printers.empty()) {
        serverLog("[Inbox] no printer for job (" + shown(request.printer) + ") — skipped");
        return;
    }
    // The first printer is the fallback when no name matches. Names are compared without regard to
    // case, and the first match wins.
    const model::PrinterConfig* printer = &document.printers.front();
    const std::string wanted = text::uppercased(request.printer);
    for (const auto& p : document.printers) {
        if (text::uppercased(p.name) == wanted) {
            printer = &p;
            break;
        }
    }

    const fs::path path = files::expandTildeAndUser(request.file);
    const std::string fileName = path.filename().string();
    const std::string extension = lowercasedExtension(fileName);

    if (auto bytes = readIntakeFile(path, maxIntakeFileBytes, "[Inbox]"); bytes) {
        LocalJob job;
        job.printer = *printer;
        job.name = request.sender.empty() ? fileName : fileName + " (" + request.sender + ")";
        job.notify = true;
        if (extension == "pdf") {
            job.document = std::move(*bytes);
            if (!request.media.empty()) job.media = request.media;
            job.copies = 1;
        } else {
            // The text is a string of its own, made before the bytes are moved away in the next
            // statement, where the language detection still needs it.
            const std::string text = rawFileText(*bytes);
            job.document = rawCommandFile(std::move(*bytes), rawFileLanguage(extension, text, *printer, true));
        }
        (void)road_.print(std::move(job));
    }

    // Reached whether or not the file could be read or printed, because the outcome above is not
    // kept.
    if (!request.deleteAfter) return;
    // A request can name any file: only the direct-print handler's own
    // downloads are its to delete.
    if (!isDirectPrintDownload(path, temporaryFolder_)) {
        serverLog("[Inbox] kept " + shown(path.string()) +
                  " although the request asks to delete it: only direct-print downloads are deleted");
        return;
    }
    std::error_code ec;
    fs::remove(path, ec);
}

// Each held job is either left for a later tick or taken to its end here. The record is removed
// after print has returned, so the stored document is still there if the process stops in between.
void FolderWatcher::releaseHeldJobs(const model::PrinterConfigDocument& document) {
    for (const model::HeldJob& held : config_.heldJobs()) {
        // Jobs held for an offline printer are the server monitor's.
        if (held.isOffline()) continue;
        // Asked again at every tick: approving a device releases its jobs at
        // the next one, disabling it before then keeps them.
        if (!ipp::passesDeviceTest(held.ip, held.mac, document.allowedDevices, localAddresses_)) continue;
        auto bytes = config_.heldDocumentData(held);
        // Without its document the job can never print, so the record is dropped; otherwise the
        // same message would come back at each tick.
        if (!bytes) {
            serverLog("[Access] held job " + shown(held.id) + ": document missing — discarding.");
            config_.removeHeldJob(held);
            continue;
        }
        // With no printer configured the job stays held and is looked at again at the next tick.
        if (document.printers.empty()) continue;
        // If the printer the job was held for no longer exists, the first one in the list takes
        // it.
        const model::PrinterConfig* printer = &document.printers.front();
        for (const auto& p : document.printers) {
            if (p.id == held.printerID) {
                printer = &p;
                break;
            }
        }
        serverLog("[Access] releasing held job " + shown(held.id) + " from " + shown(held.mac.value_or("unknown-mac")) +
                  " → " + printer->name);

        LocalJob job;
        job.printer = *printer;
        // As it came over IPP: converted, never taken for a raw command file.
        job.document = std::move(*bytes);
        job.name = held.jobName;
        job.media = held.media;
        job.copies = held.copies.value_or(1);
        job.ippJobID = held.ippJobID; // the job the IPP client was told about
        job.notify = true;
        (void)road_.print(std::move(job));
        // Printed or failed, it is the history's now: a failed delivery keeps
        // its bytes there for a retry.
        config_.removeHeldJob(held);
    }
}

void FolderWatcher::scanWatchedFolder(const model::WatchedFolderConfig& folder,
                                      const std::vector<model::PrinterConfig>& printers) {
    const std::string path = files::expandTildeAndUser(folder.path);
    if (path.empty()) return;
    // Unlike the inbox, a watched folder has no fallback printer: if its own is gone, the files
    // stay untouched until the setting is valid again.
    const auto printer = std::find_if(printers.begin(), printers.end(),
                                      [&](const model::PrinterConfig& p) { return p.id == folder.printerID; });
    if (printer == printers.end()) return;
    auto listing = files::listDirectory(path, false);
    if (!listing) return;
    forgetVanished(path, *listing);

    for (const auto& entry : *listing) {
        if (isHidden(entry.name) || !isFileReady(entry, now())) continue;
        const std::string extension = lowercasedExtension(entry.name);
        const bool isPDF = extension == "pdf";
        // PDFs need the folder's permission; any other file needs an extension that
        // rawLanguageForExtension knows. The rest are ignored without a log line.
        if (isPDF ? !folder.allowPDF : !rawLanguageForExtension(extension)) continue;
        if (alreadyHandled(entry)) continue;
        if (!entry.isRegularFile) {
            // A link could lead anywhere (an endless device, a private file),
            // a FIFO would stop the watcher: such entries stay where they are.
            skipUnreadable(entry, "[Watch]");
            continue;
        }
        const bool printed = printWatchedFile(entry.path, isPDF, extension, folder, *printer, entry.name);
        // A file that could not be moved or deleted is still in the folder. Without this note it
        // would be printed again at every tick.
        if (!finishWatchedFile(entry.path, folder, printed)) rememberHandled(entry);
    }
}

// The result decides where finishWatchedFile puts the file: an unreadable file and a failed print
// both return false and lead to Failed.
bool FolderWatcher::printWatchedFile(const fs::path& file, bool isPDF, std::string_view extension,
                                     const model::WatchedFolderConfig& folder, const model::PrinterConfig& printer,
                                     const std::string& fileName) {
    auto bytes = readIntakeFile(file, maxIntakeFileBytes, "[Watch]");
    if (!bytes) return false;
    LocalJob job;
    job.printer = printer;
    job.name = fileName;
    job.notify = folder.notify;
    if (isPDF) {
        job.document = std::move(*bytes);
        if (!folder.pdfMedia.empty()) job.media = folder.pdfMedia;
        job.copies = 1;
    } else {
        const std::string text = rawFileText(*bytes);
        job.document = rawCommandFile(std::move(*bytes), rawFileLanguage(extension, text, printer, false));
        // The settings store the resolution as typed: zero or less names no
        // resolution to translate from.
        if (folder.translateDPI && folder.fromDPI > 0) job.sourceDPI = folder.fromDPI;
    }
    return road_.print(std::move(job));
}

// Returns true once the file is out of the folder. "delete" applies to printed files alone, so a
// failed one is moved to Failed and kept.
bool FolderWatcher::finishWatchedFile(const fs::path& file, const model::WatchedFolderConfig& folder, bool printed) {
    const std::string name = file.filename().string();
    if (printed && folder.afterPrint == "delete") {
        std::error_code ec;
        // A file that someone else has already removed gives false without an error, which is as
        // good as deleted.
        if (fs::remove(file, ec) || !ec) return true;
        serverLog("[Watch] couldn't delete " + shown(name) + ": " + ec.message());
        return false;
    }
    const std::string subfolder = printed ? "Printed" : "Failed";
    const fs::path target = file.parent_path() / subfolder;
    // A folder that cannot be made shows in the move, with its own reason.
    const auto made = files::createDirectories(target, 0755);

    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
    // The file's own name, then the clash names, until one is free.
    constexpr int clashNamesTried = 100;
    int error = 0;
    // Try 0 uses the plain name and tries 1 to 100 the clash names, 101 in all. Only EEXIST leads
    // to another try, since a different name would not cure other errors.
    for (int n = 0; n <= clashNamesTried; ++n) {
        const auto moved = moveNoReplace(file, target / (n == 0 ? name : clashName(name, seconds, n)));
        if (moved) return true;
        error = moved.error();
        if (error != EEXIST) break;
    }
    // ENOENT from the move would only say that the subfolder is missing; the error from creating
    // it tells why.
    if (error == ENOENT && !made && made.error().code != 0) error = made.error().code;
    serverLog("[Watch] couldn't move " + shown(name) + " to " + subfolder + ": " + errorText(error));
    return false;
}

void FolderWatcher::skipUnreadable(const files::DirectoryEntry& entry, std::string_view tag) {
    serverLog(std::string(tag) + " skipped " + shown(entry.path.string()) +
              ": not a regular file (a symbolic link, folder, FIFO or device) — left where it is");
    rememberHandled(entry);
}

// Size and modification time must both be unchanged, so a file that is replaced or edited is taken
// up again.
bool FolderWatcher::alreadyHandled(const files::DirectoryEntry& entry) const {
    const auto it = handled_.find(entry.path);
    return it != handled_.end() && it->second.size == entry.size && it->second.modified == entry.modified;
}

void FolderWatcher::rememberHandled(const files::DirectoryEntry& entry) {
    handled_.insert_or_assign(entry.path, Seen{entry.size, entry.modified});
}

// Drops the notes on files that have left this folder, which also keeps handled_ from growing
// without end. The map is shared by the inbox and all watched folders, so entries with another
// parent must be left alone: this listing says nothing about them.
void FolderWatcher::forgetVanished(const fs::path& folder, const std::vector<files::DirectoryEntry>& listing) {
    if (handled_.empty()) return;
    std::set<fs::path> present;
    for (const auto& e : listing) present.insert(e.path);
    for (auto it = handled_.begin(); it != handled_.end();) {
        if (it->first.parent_path() == folder && !present.contains(it->first)) it = handled_.erase(it);
        else ++it;
    }
}

} // namespace brevanto::server
