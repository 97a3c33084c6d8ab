#include "BrevantoPrintServer/intake/LocalJobRoad.h"

#include <exception>
#include <span>

#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"
#include "BrevantoPrintServer/conversion/JobDocument.h"
#include "BrevantoPrintServer/delivery/Notifications.h"
#include "BrevantoPrintServer/delivery/PDFCopy.h"
#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrintServer/road/JobDelivery.h"
#include "BrevantoPrinting/factory/GeneratorFactory.h"
#include "platform/text/ShownText.h"
#include "platform/text/Unicode.h"
#include "shared-model/Edition.h"

namespace brevanto::server {

namespace {

using IPPState = JobStore::Job::State;
using PState = PrinterState::State;

std::span<const std::uint8_t> asBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace

LocalJobRoad::LocalJobRoad(PrintRoadDependencies dependencies, Notify notify)
    : d_(completeDependencies(std::move(dependencies))),
      records_(*d_.historyStore, *d_.actionLog, *d_.deliveryErrors),
      delivery_(d_.delivery),
      notify_(std::move(notify)) {
    if (!notify_) notify_ = [](std::string_view title, std::string_view body) { notifyUser(title, body); };
}

bool LocalJobRoad::print(LocalJob job) {
    const model::PrinterConfig& printer = job.printer;
    // Seen as printing in the printer state, the history and the IPP job table from the start.
    d_.printerState->setState(PState::processing, "printing");
    const JobRecord record = records_.beginJobRecord(
        job.name, printer, job.recordID ? std::optional<std::string_view>(*job.recordID) : std::nullopt);
    JobStore::Job ippJob =
        job.ippJobID ? d_.jobStore->findOrCreateJob(*job.ippJobID, job.name) : d_.jobStore->createJob(job.name);
    d_.actionLog->setJobName(ippJob.id, job.name);
    ippJob.state = IPPState::processing;
    d_.jobStore->update(ippJob);

    auto converted = convert(job, ippJob.id);
    if (!converted) {
        finishFailedConversion(job, ippJob, record, converted.error());
        return false;
    }

    // A PDF printer saves the job's PDF; any other sends the commands.
    bool printed = false;
    const bool pdfPrinter = printer.connectionType == ConnectionType::pdf;
    if (pdfPrinter) {
        // A save that failed saved nothing: the job has failed, as a failed
        // send would have (there are no printer bytes to keep for a retry).
        if (auto failed = saveJobPDF(converted->pdf, printer, ippJob.id)) {
            records_.recordJobFailed(record, "transmit", *failed, 1, std::nullopt);
        } else {
            printed = true;
        }
    } else {
        printed = deliverAndRecord(delivery_, records_, *d_.jobStore, printer, converted->commands, record,
                                   ippJob.id)
                      .delivery.success;
    }

    d_.actions->runAfterPrintActions(printer, converted->pdf, ippJob.id);
    const std::size_t commandBytes = converted->commands.size();
    Bytes().swap(converted->commands); // sent: its memory goes back before the archive draws
    (void)d_.jobStore->archiveJobDocument(converted->pdf, ippJob.id, converted->barcodes);
    returnFreedMemory(commandBytes);
    // A sent job's history is completed by the delivery; a saved one's only here.
    if (pdfPrinter && printed) records_.recordJobCompleted(record, 1, std::nullopt);
    records_.attachActionIssues(record.id, ippJob.id);

    ippJob.state = printed ? IPPState::completed : IPPState::stopped;
    d_.jobStore->update(ippJob);
    if (printed) d_.printerState->setState(PState::idle, "none");
    else d_.printerState->setState(PState::stopped, "offline-report");

    notifyOutcome(job, printed);
    return printed;
}

std::expected<LocalJobRoad::Converted, std::string> LocalJobRoad::convert(LocalJob& job, std::int32_t jobID) {
    const model::PrinterConfig& printer = job.printer;
    // One pipeline and generator per job; the generator always speaks
    // the printer's language, whatever the file is written in.
    const PDFPrintPipeline pipeline = PDFPrintPipeline::makeDefault();
    try {
        const auto generator = printing::makeGenerator(printer.language);
        Converted out;
        if (auto* document = std::get_if<std::string>(&job.document)) {
            // The before-print actions change what is printed.
            const std::string working = d_.actions->runBeforePrintActions(printer, std::move(*document), jobID);
            // Opened once for the conversion and the printed look.
            const JobDocumentScope openedOnce(asBytes(working));
            std::vector<FoundBarcodes> found;
            auto commands = pipeline.convertForPrinter(
                asBytes(working), *generator, printer,
                job.media ? std::optional<std::string_view>(*job.media) : std::nullopt, job.copies, &found);
            if (!commands) return std::unexpected(commands.error().message);
            out.commands = std::move(*commands);
            out.pdf = d_.printedLook->renderPrintedLookPDF(working, printer, job.media);
            out.barcodes = d_.printedLook->barcodesOnPrintedLook(found, working, out.pdf, printer, job.media);
            return out;
        }
        // A raw file: the commands are printed as written; the
        // before-print actions change only the job's PDF.
        const RawCommandFile& raw = std::get<RawCommandFile>(job.document);
        auto commands = pipeline.convertRawFileForPrinter(raw.language, raw.text, *generator, printer, job.sourceDPI);
        if (!commands) return std::unexpected(commands.error().message);
        out.commands = std::move(*commands);
        // Commands that pass through go out as the file's own bytes: a
        // Latin-1 file re-encoded as UTF-8 would print its accents wrong.
        if (!raw.bytes.empty() && std::string_view(reinterpret_cast<const char*>(out.commands.data()),
                                                   out.commands.size()) == raw.text)
            out.commands.assign(raw.bytes.begin(), raw.bytes.end());
        out.pdf = d_.actions->runBeforePrintActions(
            printer, d_.printedLook->renderRawToPDF(raw.language, raw.text, printer, job.sourceDPI), jobID);
        return out;
    } catch (const std::exception& e) {
        serverLog("[Job] " + text::escapingControlCharacters(job.name) + ": conversion stopped by " + e.what());
        return std::unexpected(unexpectedFailureMessage(e));
    }
}

void LocalJobRoad::finishFailedConversion(const LocalJob& job, JobStore::Job& ippJob, const JobRecord& record,
                                          const std::string& message) {
    records_.recordJobFailed(record, "convert", message, 0, std::nullopt);
    ippJob.state = IPPState::stopped;
    d_.jobStore->update(ippJob);
    d_.printerState->setState(PState::stopped, "processing-to-stopped");
    serverLog("[Job] " + text::escapingControlCharacters(job.name) + " failed: " + message);
    // What the before-print actions ran into stays out of the record of a
    // job that never printed; the action log forgets the job.
    (void)d_.actionLog->takeIssues(ippJob.id);
    notifyOutcome(job, false);
}

void LocalJobRoad::notifyOutcome(const LocalJob& job, bool printed) {
    if (!job.notify) return;
    notify_(model::Edition::displayName,
            localizedNotificationText(printed ? "Printed %@ → %@" : "Failed to print %@ → %@",
                                      {text::shownName(job.name), text::shownName(job.printer.name)}));
}

} // namespace brevanto::server
