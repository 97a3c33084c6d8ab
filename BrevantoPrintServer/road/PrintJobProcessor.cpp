/*
 * Takes one job's document and settles it as printed, held or failed, with an IPP reply for each
 * case. processPrintJob turns Apple Raster into PDF, then checks the sender and after that the
 * printer, and the first check that fails decides which hold path is taken. print runs the
 * remaining road: the actions before printing, the printed look, the conversion through a
 * CommandFile, delivery, the later actions and the archive. Job store, history record and printer
 * state are updated side by side, so each exit has to leave all those it touched in an end state.
 * A conversion failure travels as a RoadFailure and ends in failPrinting.
 */
#include "BrevantoPrintServer/road/PrintJobProcessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include "BrevantoPrintServer/actions/PrintActionRunner.h"
#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"
#include "BrevantoPrintServer/conversion/JobDocument.h"
#include "BrevantoPrintServer/delivery/FileNames.h"
#include "BrevantoPrintServer/delivery/PDFCopy.h"
#include "BrevantoPrintServer/road/URFDocument.h"
#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrintServer/ipp/IPPWriter.h"
#include "BrevantoPrintServer/road/JobDelivery.h"
#include "BrevantoPrintServer/road/PrintRoad.h"
#include "BrevantoPrintServer/jobs/AttributeGroups.h"
#include "BrevantoPrinting/core/PackedBitmapProcessor.h"
#include "BrevantoPrinting/factory/GeneratorFactory.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/Files.h"
#include "platform/text/Numbers.h"
#include "platform/text/Unicode.h"
#include "platform/time/Time.h"
#include "shared-model/UUID.h"

namespace brevanto::server {

namespace {

using State = JobStore::Job::State;
using PState = PrinterState::State;

// The length is given because the mark ends in a zero byte: built from the literal alone, the view
// would stop at 7 bytes and leave that byte unchecked.
constexpr std::string_view appleRasterMagic{"UNIRAST\0", 8};
// The reply when a job for approval can't be saved; it is a key, put into the client's language by
// replyText at the point of use.
constexpr std::string_view refusalMessage = ipp::replyKey("Device not authorized to print on this printer.");

// Views the string's memory without copying, so the string must stay alive and unchanged while the
// span is in use.
std::span<const std::uint8_t> asBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// An error that ends the printing branch as a conversion failure.
struct RoadFailure {
    // Goes to both the server log and the job's history record, so it has to read as a full
    // sentence.
    std::string message;
};

// The job's command file, written while the conversion makes the bytes, so a
// long job's bytes are not held in memory next to the page being drawn.
// Private like every spool file and never over another job's; removed again
// unless the conversion got to its end.
class CommandFile {
public:
    // O_EXCL makes an existing file an error. The throw leaves the constructor, so the destructor
    // doesn't run and the other job's file stays where it is. O_RDWR is needed because finish
    // reads the file back.
    explicit CommandFile(std::filesystem::path path) : path_(std::move(path)) {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0) fail(errno);
        // The umask may have narrowed the mode; it is never wider than asked.
        (void)::fchmod(fd_, 0600);
    }
    // A copy would close the same descriptor twice and could unlink a file the other one has kept.
    CommandFile(const CommandFile&) = delete;
    CommandFile& operator=(const CommandFile&) = delete;
    // Also the clean-up for exceptions: a conversion that throws midway unwinds through here, and
    // the partial file is gone before the catch block runs.
    ~CommandFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }

    // Appends at the descriptor's position. Throws RoadFailure when the bytes can't all be
    // written, for instance on a full disk, which ends the conversion through the sink.
    void write(std::span<const std::uint8_t> bytes) {
        if (!files::writeAll(fd_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
            fail(errno);
        // Counted after the write succeeded, since finish takes this as the number of bytes it
        // must find in the file.
        written_ += bytes.size();
    }

    // Writes the last bytes and keeps the file; gives the whole job, read
    // back once nothing else of the conversion is held when some of it went
    // to the file before.
    Bytes finish(Bytes rest) {
        // Must be read before the next write, which raises written_. True means nothing was
        // streamed earlier, so rest already is the whole job and no read is needed.
        const bool whole = written_ == 0;
        write(rest);
        if (!whole) {
            // clear() would keep the capacity; the swap releases the old buffer before the full
            // one is allocated, so the two don't exist together.
            Bytes().swap(rest);
            // With 5000 bytes streamed earlier and a rest of 200, written_ is 5200 and all of them
            // are read from offset 0.
            rest.resize(written_);
            for (std::size_t at = 0; at < rest.size();) {
                // pread takes its own offset, so the file position, left at the end by the writes,
                // doesn't matter. It may return fewer bytes than asked, hence the loop.
                const ssize_t n = ::pread(fd_, rest.data() + at, rest.size() - at, static_cast<off_t>(at));
                if (n < 0 && errno == EINTR) continue;
                // Zero means the file ended before written_ bytes. errno isn't set for that, so
                // EIO stands in for it.
                if (n <= 0) fail(n < 0 ? errno : EIO);
                at += static_cast<std::size_t>(n);
            }
        }
        // fd_ is cleared before the close, so a failing close that throws doesn't lead the
        // destructor to close the same number again.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) fail(errno);
        // Set last: an error in any step above leaves it false, and the destructor removes the
        // file.
        kept_ = true;
        return rest;
    }

private:
    // Callers pass errno as the argument, so it is read before building the message can change it.
    [[noreturn]] void fail(int code) const {
        throw RoadFailure{"Couldn't write the command file " + path_.string() + ": " + std::strerror(code)};
    }

    std::filesystem::path path_;
    // -1 when no file is open, which is also the state after finish.
    int fd_ = -1;
    std::size_t written_ = 0;
    bool kept_ = false;
};

} // namespace

// The order counts: the action log and config store are filled in first because the default action
// runner and the delivery options are given them. jobStore and printerState get no default, so the
// caller must set both before a job is processed.
PrintRoadDependencies completeDependencies(PrintRoadDependencies d) {
    if (!d.configStore) d.configStore = &model::ConfigStore::shared();
    if (!d.historyStore) d.historyStore = &JobHistoryStore::shared();
    if (!d.actionLog) d.actionLog = &JobActionLog::shared();
    if (!d.deliveryErrors) d.deliveryErrors = &lastDeliveryErrors();
    if (!d.actions) {
        PrintActionOptions options;
        options.actionLog = d.actionLog;
        options.configStore = d.configStore;
        d.actions = std::make_shared<PrintActionRunner>(std::move(options));
    }
    if (!d.printedLook) d.printedLook = std::make_shared<ConversionPrintedLook>();
    if (!d.heldLimits) d.heldLimits = HeldJobLimits::shared();
    // Decoded documents are spooled beside the job store's other files.
    if (!d.appleRaster)
        d.appleRaster = std::make_shared<URFAppleRasterDecoder>(d.jobStore ? d.jobStore->directory()
                                                                           : JobStore::defaultDirectory());
    // A checker of its own: the server passes the process's one (serverDependencies).
    if (!d.reachability) d.reachability = std::make_shared<PrinterReachability>();
    if (!d.pendingNotifier) d.pendingNotifier = DesktopPendingDeviceNotifier::shared();
    // Delivery then writes to the same log as the actions unless the caller chose another.
    if (!d.delivery.actionLog) d.delivery.actionLog = d.actionLog;
    return d;
}

namespace {

// A held job of the sender with a fresh id and document file name.
model::HeldJob heldJob(const PrintJobInput& input, const std::string& jobName, const std::string& printerID,
                       std::int32_t jobID) {
    // Holds just the description; the document's bytes go to saveHeldJob separately. The printer
    // ID is a parameter because the callers differ: approval uses the request path's last
    // component, an offline hold the printer's own id.
    model::HeldJob held;
    held.id = model::makeUUIDString();
    held.mac = input.identity.mac;
    held.ip = input.identity.ip;
    held.userName = input.identity.userName;
    held.jobName = jobName;
    held.printerID = printerID;
    held.media = input.media;
    held.copies = input.copies;
    // A second UUID, so the file name can't be derived from the held job's id.
    held.documentFile = model::makeUUIDString() + ".doc";
    held.createdAt = timefmt::Clock::now();
    // Ties the held job to the IPP job whose id the client gets in the reply.
    held.ippJobID = jobID;
    return held;
}

// The Create-Job's job's name, the client's name for a Print-Job, or a new one.
std::string jobName(const PrintJobInput& input) {
    // The job's name wins over input.jobName, so the record matches what the client was told at
    // Create-Job. An empty client name is kept as it is; just a missing one gives the dated name.
    if (input.job) return input.job->name;
    return input.jobName ? *input.jobName : newJobName();
}

} // namespace

std::string jobNameDate(std::chrono::system_clock::time_point when) {
    // iso8601 gives "2026-12-20T13:45:07Z".
    std::string text = timefmt::iso8601(when);
    // In the 20-character form, index 10 is the T and the last character is the Z:
    // "2026-12-20T13:45:07Z" becomes "2026-12-20 13:45:07 +0000". Text of another length, such as
    // a five-digit year, is returned unchanged.
    if (text.size() == 20) {
        text[10] = ' ';
        text.pop_back();
        text += " +0000";
    }
    return text;
}

std::string newJobName(std::chrono::system_clock::time_point when) { return "Print Job " + jobNameDate(when); }

// The result becomes part of a file name, so dropping dots, slashes and spaces keeps that file
// directly in the job store's directory. "Ab-9 x" gives "ab9x", and "--" gives "bin".
std::string commandFileExtension(std::string_view language) {
    std::string ext;
    for (char c : language) {
        // Plain ASCII ranges instead of tolower, so the locale has no say; bytes of multi-byte
        // characters fall outside the ranges and are dropped.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z') ext.push_back(static_cast<char>(u - 'A' + 'a'));
        else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) ext.push_back(c);
    }
    return ext.empty() ? "bin" : ext;
}

// Keeps the addresses of its arguments, so all three must outlive the processor built from the
// result. The shared reachability is set here because completeDependencies would otherwise create
// a separate one.
PrintRoadDependencies serverDependencies(JobStore& jobStore, PrinterState& printerState,
                                         model::ConfigStore& configStore) {
    PrintRoadDependencies d;
    d.jobStore = &jobStore;
    d.printerState = &printerState;
    d.configStore = &configStore;
    d.reachability = PrinterReachability::shared();
    return d;
}

// The group tag has to come before its attributes and the end tag last, as IPP readers take the
// message in sequence.
std::string jobReply(std::int32_t requestID, std::int32_t jobID, JobStore::Job::State state) {
    ipp::IPPWriter w = ipp::beginResponse(requestID);
    w.appendTag(ipp::Tag::jobAttributes);
    jobAttributes(w, jobID, state);
    w.appendTag(ipp::Tag::endOfAttributes);
    return w.take();
}

// Relies on the order of the fields in the class: d_ is built first, and records_ refers to the
// stores that completeDependencies put into it. Moving d_ below the others would make them read an
// unbuilt object.
PrintJobProcessor::PrintJobProcessor(PrintRoadDependencies dependencies)
    : d_(completeDependencies(std::move(dependencies))),
      records_(*d_.historyStore, *d_.actionLog, *d_.deliveryErrors),
      delivery_(d_.delivery) {}

std::string PrintJobProcessor::processPrintJob(PrintJobInput input) {
    if (input.document.size() >= appleRasterMagic.size() &&
        std::string_view(input.document).substr(0, appleRasterMagic.size()) == appleRasterMagic) {
        // Decoded ahead of the access check, so a job that is then held is saved as PDF, and the
        // size checked against the held-job limits is that of the PDF.
        auto pdf = d_.appleRaster->decodeAppleRaster(input.document, input.printer);
        if (pdf) {
            input.document = std::move(*pdf);
        } else {
            serverLog("[Print] couldn't read the Apple Raster document: " + pdf.error());
            // The undecoded bytes would only fail again as no PDF, in words
            // that hide why.
            return failUndecodableDocument(input, pdf.error());
        }
    }

    // The move leaves input.configuration set but emptied, so code after this must use the local.
    // failUndecodableDocument runs before it and still finds the original.
    const model::PrinterConfigDocument configuration =
        input.configuration ? std::move(*input.configuration) : d_.configStore->loadDocument();
    // Worked out once and passed on: a dated name made a second time could differ by a second.
    const std::string name = jobName(input);

    // Approval comes before reachability, so a sender not yet approved waits for approval even if
    // the printer is offline, and leaves no history record.
    if (!ipp::isAuthorised(input.identity, configuration)) return holdForApproval(input, name);
    if (!d_.reachability->isReachable(input.printer)) return holdForOfflinePrinter(input, name);
    return print(input, name);
}

std::string PrintJobProcessor::failUndecodableDocument(PrintJobInput& input, const std::string& message) {
    const model::PrinterConfigDocument configuration =
        input.configuration ? *input.configuration : d_.configStore->loadDocument();
    if (!ipp::isAuthorised(input.identity, configuration)) {
        // A device not approved leaves nothing: no record, no held job.
        if (input.job) {
            // A Create-Job's job already exists in the store; it is canceled so that it doesn't
            // stay open for a document that was refused.
            JobStore::Job job = *input.job;
            job.state = State::canceled;
            d_.jobStore->update(job);
        }
        return ipp::statusResponse(input.requestID, road_status::clientErrorDocumentFormatError,
                                   ipp::replyText(input.naturalLanguage, message));
    }
    const std::string name = jobName(input);
    // Created after the access check, so a refused Print-Job uses up no job id.
    JobStore::Job job = input.job ? *input.job : d_.jobStore->createJob(name);
    const JobRecord record = records_.beginJobRecord(job.name, input.printer);
    records_.recordJobFailed(record, "convert", message, 0, std::nullopt);
    job.state = State::stopped;
    d_.jobStore->update(job);
    serverLog("[Print] job " + numbers::toString(static_cast<std::int64_t>(job.id)) + ": FAILED — " + message);
    return jobReply(input.requestID, job.id, State::stopped);
}

// Called with the held-limits lock still in the caller's hands. A Print-Job has no job in the
// store at this point, so there is nothing to cancel for it.
std::string PrintJobProcessor::refuseHold(const PrintJobInput& input, const HeldJobLimits::Refusal& refusal) {
    if (input.job) {
        JobStore::Job job = *input.job;
        job.state = State::canceled;
        d_.jobStore->update(job);
    }
    // The detail goes to the server log alone; the client gets just the message.
    if (refusal.log)
        serverLog("[Access] job from " + input.identity.description() + " refused: " + refusal.message + " (" +
                  refusal.detail + ")");
    return ipp::statusResponse(input.requestID, road_status::serverErrorBusy,
                               ipp::replyText(input.naturalLanguage, refusal.message));
}

std::string PrintJobProcessor::holdForApproval(PrintJobInput& input, const std::string& name) {
    // Held until the method returns, so the check and the save are one step. Without it, two jobs
    // could both pass the check with one place left and both be saved.
    auto holding = d_.heldLimits->lock();
    if (auto refused = d_.heldLimits->check(*d_.configStore, input.identity, input.document.size()))
        return refuseHold(input, *refused);
    // A job past the limits has returned by now, so a refused Print-Job creates none.
    JobStore::Job job = input.job ? *input.job : d_.jobStore->createJob(name);

    const model::HeldJob held = heldJob(input, name, input.requestPathLastComponent, job.id);

    const std::string who = input.identity.description();
    if (auto saved = d_.configStore->saveHeldJob(held, input.document); !saved) {
        serverLog("[Access] failed to hold job from " + who + ": " + saved.error().message);
        return ipp::errorResponse(input.requestID, ipp::replyText(input.naturalLanguage, refusalMessage));
    }
    serverLog("[Access] HELD job from " + who + " — awaiting approval.");
    // Announced after the save succeeded, so whoever is notified finds the held job there.
    d_.pendingNotifier->notifyPendingDevice(input.identity);
    job.state = State::held;
    d_.jobStore->update(job);
    return jobReply(input.requestID, job.id, State::held);
}

std::string PrintJobProcessor::holdForOfflinePrinter(PrintJobInput& input, const std::string& name) {
    // As in holdForApproval, covers the limit check together with the save, and comes before the
    // history record so that a refused job leaves none.
    auto holding = d_.heldLimits->lock();
    if (auto refused = d_.heldLimits->check(*d_.configStore, input.identity, input.document.size()))
        return refuseHold(input, *refused);
    const model::PrinterConfig& printer = input.printer;
    JobRecord record = records_.beginJobRecord(name, printer);
    JobStore::Job job = input.job ? *input.job : d_.jobStore->createJob(name);

    model::HeldJob held = heldJob(input, job.name, printer.id, job.id);
    // The reason marks this as waiting for the printer, not for approval; the record id lets the
    // same history entry be carried on later.
    held.holdReason = "offline";
    held.recordID = record.id;

    const std::string jobText = numbers::toString(static_cast<std::int64_t>(job.id));
    if (auto saved = d_.configStore->saveHeldJob(held, input.document); saved) {
        // The record begun above is changed to waiting and stored again under its id, so the
        // history shows one entry for the job.
        record.state = JobRecord::State::waiting;
        record.reason = "offline";
        record.message = d_.reachability->cachedDetail(printer.id);
        d_.historyStore->upsert(record);
        job.state = State::held;
        d_.jobStore->update(job);
        d_.printerState->setState(PState::stopped, "offline-report");
        serverLog("[Print] job " + jobText + ": device offline (" + printer.connectionType +
                  ") — held until it returns.");
        return jobReply(input.requestID, job.id, State::held);
    } else {
        const std::string message = "The printer is offline and the job could not be saved: " + saved.error().message;
        records_.recordJobFailed(record, "offline", message, 0, std::nullopt);
        // Nothing was saved that could be printed later, so the job ends as stopped; held would
        // promise a print that can't come.
        job.state = State::stopped;
        d_.jobStore->update(job);
        d_.printerState->setState(PState::stopped, "offline-report");
        serverLog("[Print] job " + jobText + ": device offline and couldn't hold it: " + saved.error().message);
        return jobReply(input.requestID, job.id, State::stopped);
    }
}

std::string PrintJobProcessor::print(PrintJobInput& input, const std::string& name) {
    const model::PrinterConfig& printer = input.printer;
    d_.printerState->setState(PState::processing, "printing");
    JobStore::Job job = input.job ? *input.job : d_.jobStore->createJob(name);
    const JobRecord record = records_.beginJobRecord(job.name, printer);
    // Set before any action runs, so that entries logged under this job id can be shown with its
    // name.
    d_.actionLog->setJobName(job.id, job.name);
    job.state = State::processing;
    // Stored before the wait below, which gives a polling client time to see this state.
    d_.jobStore->update(job);
    const std::string jobText = numbers::toString(static_cast<std::int64_t>(job.id));

    // The worker is free for other jobs meanwhile.
    dispatch::WorkerPool::idleFor(d_.settleWait);

    try {
        // The document is moved out, so input.document must not be read after this. What the
        // actions return is what gets drawn and converted.
        const std::string working = d_.actions->runBeforePrintActions(printer, std::move(input.document), job.id);
        // Opened once for the printed look and the conversion; let go before the delivery.
        std::optional<JobDocumentScope> openedOnce(std::in_place, asBytes(working));
        // Drawn once, then shared by the later actions and the archive; for a PDF printer it is
        // also the file that is saved.
        const std::string printedLook = d_.printedLook->renderPrintedLookPDF(working, printer, input.media);

        if (printer.connectionType == ConnectionType::pdf) {
            // The save is this printer's delivery: when it fails, nothing was printed.
            const std::optional<std::string> saveError = saveJobPDF(printedLook, printer, job.id);
            // Runs, like the archive, even when the save failed; saveError is looked at afterwards
            // so that the job's file name is stored with either end state.
            d_.actions->runAfterPrintActions(printer, printedLook, job.id);
            job.filename = d_.jobStore->archiveJobDocument(printedLook, job.id).filename().string();
            if (saveError) {
                records_.recordJobFailed(record, "transmit", *saveError, 1, std::nullopt);
                records_.attachActionIssues(record.id, job.id);
                job.state = State::stopped;
                d_.jobStore->update(job);
                d_.printerState->setState(PState::stopped, "offline-report");
                serverLog("[Print] job " + jobText + ": PDF printer — FAILED — " + *saveError);
                return jobReply(input.requestID, job.id, State::stopped);
            }
            job.state = State::completed;
            d_.jobStore->update(job);
            d_.printerState->setState(PState::idle, "none");
            records_.recordJobCompleted(record, 1, std::nullopt);
            // Comes after the later actions, so their problems are attached too.
            records_.attachActionIssues(record.id, job.id);
            serverLog("[Print] job " + jobText + ": PDF printer — save + actions done");
            return jobReply(input.requestID, job.id, State::completed);
        }

        // A fresh pipeline and generator per job: they keep nothing between jobs.
        const PDFPrintPipeline pipeline(std::make_shared<PDFKitRasterizer>(false, false),
                                        std::make_shared<printing::PackedBitmapProcessor>());
        const auto generator = printing::makeGenerator(printer.language);
        // Job 42 with language "ZPL" gives "job-42.zpl". A file of that name already there makes
        // the CommandFile throw, and the job fails.
        const std::string fileName = "job-" + jobText + "." + commandFileExtension(printer.language);
        const std::filesystem::path commandPath = d_.jobStore->directory() / fileName;
        CommandFile file(commandPath);
        // Captures file by reference, which holds because the conversion is the sink's one user
        // and ends before file does.
        const CommandSink sink{[&file](std::span<const std::uint8_t> bytes) { file.write(bytes); }};
        std::vector<FoundBarcodes> found;
        // Bytes may leave in two ways: through the sink while pages are drawn, and as the returned
        // remainder, which finish appends.
        auto converted = pipeline.convertForPrinter(asBytes(working), *generator, printer,
                                                    input.media ? std::optional<std::string_view>(*input.media)
                                                                : std::nullopt,
                                                    input.copies, &found, &sink);
        // Releases the opened document, which views working's bytes, before finish may load the
        // whole job into memory.
        openedOnce.reset();
        // Caught at the end of this same method; file is destroyed on the way and removes what was
        // written.
        if (!converted) throw RoadFailure{converted.error().message};

        // The media name comes from the client; escaping keeps a line break in it from splitting
        // the log entry.
        serverLog("[Print] job " + jobText + ": requested media = " + text::escapingControlCharacters(input.media.value_or("none")) +
                  ", copies = " + numbers::toString(static_cast<std::int64_t>(input.copies)));

        Bytes commands = file.finish(std::move(*converted));

        // For the log line alone: the first listed resolution, or 203 when the list is empty.
        const std::int64_t dpi = printer.resolution.empty() ? 203 : printer.resolution.front();
        serverLog("[Print] job " + jobText + ": " + printer.language + " @ " + numbers::toString(dpi) +
                  "dpi, density " + numbers::toString(static_cast<std::int64_t>(printer.density)) + ", speed " +
                  numbers::toString(static_cast<std::int64_t>(printer.speed)) + ", " +
                  numbers::toString(static_cast<std::uint64_t>(commands.size())) + " bytes → " + fileName);

        const RetriedDelivery delivered =
            deliverAndRecord(delivery_, records_, *d_.jobStore, printer, commands, record, job.id, &commandPath)
                .delivery;
        // Sent, and kept in the command file for a retry: the memory goes
        // back before the archive draws its pages.
        const std::size_t commandBytes = commands.size();
        Bytes().swap(commands);

        d_.actions->runAfterPrintActions(printer, printedLook, job.id);
        // After the later actions on purpose, for the same reason as in the PDF branch; a failed
        // delivery passes here as well.
        records_.attachActionIssues(record.id, job.id);
        // The archive's boxes are those the conversion found, where it drew the same pages.
        const PageBoxes known = d_.printedLook->barcodesOnPrintedLook(found, working, printedLook, printer, input.media);
        job.filename = d_.jobStore->archiveJobDocument(printedLook, job.id, known).filename().string();
        returnFreedMemory(commandBytes);

        // Checked after archiving, so the update that shows the end state also carries the
        // archive's file name.
        if (delivered.success) {
            job.state = State::completed;
            d_.jobStore->update(job);
            d_.printerState->setState(PState::idle, "none");
            return jobReply(input.requestID, job.id, State::completed);
        }
        job.state = State::stopped;
        d_.jobStore->update(job);
        d_.printerState->setState(PState::stopped, "offline-report");
        return jobReply(input.requestID, job.id, State::stopped);
    } catch (const RoadFailure& failure) {
        // RoadFailure doesn't derive from std::exception, so it needs this handler of its own; its
        // message is already fit for the record.
        return failPrinting(input, job, record, failure.message);
    } catch (const std::exception& e) {
        // The raw text of the exception stays in the server log, while the record gets the wording
        // of unexpectedFailureMessage.
        serverLog("[Print] job " + numbers::toString(static_cast<std::int64_t>(job.id)) + ": stopped by " + e.what());
        return failPrinting(input, job, record, unexpectedFailureMessage(e));
    }
}

// Shared end of both handlers. Changes the caller's job so that store and reply agree on stopped.
std::string PrintJobProcessor::failPrinting(const PrintJobInput& input, JobStore::Job& job, const JobRecord& record,
                                            const std::string& message) {
    serverLog("[Print] job " + numbers::toString(static_cast<std::int64_t>(job.id)) + ": FAILED — " + message);
    records_.recordJobFailed(record, "convert", message, 0, std::nullopt);
    // Problems of the actions that did run stay with the record, and the
    // action log forgets the job.
    records_.attachActionIssues(record.id, job.id);
    job.state = State::stopped;
    d_.jobStore->update(job);
    // A different reason from the failed delivery's "offline-report", since here the job failed in
    // processing.
    d_.printerState->setState(PState::stopped, "processing-to-stopped");
    return jobReply(input.requestID, job.id, State::stopped);
}

} // namespace brevanto::server
