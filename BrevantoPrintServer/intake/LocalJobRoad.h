#pragma once
// The road of the jobs the server finds itself — inbox requests, files in
// watched folders, held jobs released after approval and held jobs of a
// printer that is back — from one document and one printer to a delivered
// (or saved) job: recorded in the history and the IPP job table, converted
// into the printer's language, delivered with retries, archived, reported
// and notified. It uses the IPP road's own services (conversion, printed
// look, actions, delivery, records, archive) and differs from it only where
// these jobs do: the document may be a raw command file, a PDF printer's
// job is converted too, and the user is told how it went.
//
// Runs on the caller's serial queue and returns when the job has been
// delivered (with its retries) and recorded; never holds a job back (it
// does not ask whether the printer answers) and never throws.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "BrevantoPrintServer/delivery/JobRecords.h"
#include "BrevantoPrintServer/delivery/PrinterDelivery.h"
#include "BrevantoPrintServer/road/PrintJobProcessor.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

// A command file in the language it is written in.
struct RawCommandFile {
    std::string language; // "ZPL", "EPL", "TSPL" or the printer's own language
    std::string text;     // the file as UTF-8 text, for the interpreters
    // The file's own bytes, sent when the commands pass through unchanged;
    // empty means the text's bytes (for a file that was UTF-8 already).
    std::string bytes;
};

struct LocalJob {
    model::PrinterConfig printer;
    // A document to rasterise or pass through (a PDF, or a held job's
    // document as it came over IPP), or a raw command file.
    std::variant<std::string, RawCommandFile> document;
    std::string name; // in the history, the IPP job, the action log and the notification
    std::optional<std::string> media; // documents only
    std::int64_t copies = 1;          // documents only
    std::optional<std::int64_t> sourceDPI; // raw files: the resolution they were written for
    // The history record to print under again (a job held for an offline
    // printer); a new record when none is given or it is gone.
    std::optional<std::string> recordID;
    // The IPP job to print under (a held job's own); a new one when none.
    std::optional<std::int32_t> ippJobID;
    bool notify = true;
};

class LocalJobRoad {
public:
    using Notify = std::function<void(std::string_view title, std::string_view body)>;

    // The stores and services of `dependencies` (filled in with the
    // process's own where unset; jobStore and printerState are required and
    // must outlive the road); `notify` shows the closing notification (the
    // notifier program when empty).
    explicit LocalJobRoad(PrintRoadDependencies dependencies, Notify notify = {});

    // The job through the whole road. True when it counts as printed:
    // delivered, or saved by a "PDF" printer; false after a conversion
    // failure, a delivery that failed all its attempts, or a failed save.
    bool print(LocalJob job);

    JobStore& jobStore() const { return *d_.jobStore; }
    PrinterState& printerState() const { return *d_.printerState; }

private:
    struct Converted {
        Bytes commands;
        std::string pdf; // the job's PDF: for the save, the after-print actions and the archive
        PageBoxes barcodes; // what the conversion found on the pages of `pdf`
    };
    // The job's commands, PDF and barcode boxes; the error text when the conversion failed.
    std::expected<Converted, std::string> convert(LocalJob& job, std::int32_t jobID);
    void finishFailedConversion(const LocalJob& job, JobStore::Job& ippJob, const JobRecord& record,
                                const std::string& message);
    void notifyOutcome(const LocalJob& job, bool printed);

    PrintRoadDependencies d_;
    JobRecords records_;
    PrinterDelivery delivery_;
    Notify notify_;
};

} // namespace brevanto::server
