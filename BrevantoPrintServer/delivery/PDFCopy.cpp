/*
 * Writes a job's document to disk as PDF, whole or page by page, under names that carry a
 * timestamp. saveJobPDF takes folder, name and mode from the printer's settings and passes them to
 * savePDFCopy, which makes the folder before it writes. Failures are logged and also returned as
 * text for the user.
 */
#include "BrevantoPrintServer/delivery/PDFCopy.h"

#include <cstring>
#include <span>

#include "BrevantoPrintServer/delivery/FileNames.h"
#include "platform/files/Files.h"
#include "platform/pdf/PDFPageCopy.h"
#include "platform/text/Numbers.h"

namespace brevanto::server {

namespace {

// A view of the same memory without a copy, so the string must outlive the span.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A code of 0 means there is no system error to describe, and the error's own message is used.
std::string errorText(const files::FileError& e) { return e.code ? std::strerror(e.code) : e.message; }

} // namespace

std::optional<std::string> savePDFCopy(std::string_view document, std::string_view folder,
                                       std::string_view baseName, std::string_view mode, std::int32_t jobID,
                                       const PDFCopyOptions& options) {
    auto log = orServerLog(options.log);
    const std::string job = "[PDF] job " + numbers::toString(jobID);
    const std::filesystem::path dir = files::expandTilde(folder);

    if (auto made = files::createDirectories(dir, 0755); !made) {
        log(job + ": can't create folder " + dir.string() + " — " + errorText(made.error()));
        return "Couldn't create the folder " + dir.string() + ": " + errorText(made.error());
    }

    // The time is taken once, before the pages are split, so the files of one job share a stamp.
    const std::string stem = std::string(baseName) + "-" +
                             fileTimestamp(options.now ? options.now() : std::chrono::system_clock::now());

    if (mode == "perPage") {
        auto pages = pdf::copyEachPage(document);
        if (pages && !pages->empty()) {
            // A failed page does not stop the loop, so the other pages are still written. Each
            // failure is logged, but only the last one reaches the user.
            std::optional<std::string> lastError;
            for (std::size_t i = 0; i < pages->size(); ++i) {
                const auto& page = (*pages)[i];
                if (!page) continue; // a page that cannot be read is left out
                // The number is the page's place in the document, so a page left out leaves a gap:
                // if page 2 can't be read, the files are p1 and p3.
                const std::string pageStem = stem + "-p" + numbers::toString(static_cast<std::uint64_t>(i + 1));
                auto written = writeNewFile(dir, pageStem, ".pdf", bytesOf(*page));
                if (written) {
                    log(job + ": wrote " + *written);
                } else {
                    log(job + ": FAILED to write " + pageStem + ".pdf");
                    lastError = "Couldn't write " + pageStem + ".pdf to " + dir.string() + ".";
                }
            }
            return lastError;
        }
    }

    auto written = writeNewFile(dir, stem, ".pdf", bytesOf(document));
    if (!written) {
        log(job + ": FAILED to write " + stem + ".pdf — " + errorText(written.error()));
        return "Couldn't write " + stem + ".pdf: " + errorText(written.error());
    }
    log(job + ": wrote " + *written);
    return std::nullopt;
}

std::optional<std::string> saveJobPDF(std::string_view document, const model::PrinterConfig& printer,
                                      std::int32_t jobID, const PDFCopyOptions& options) {
    // Trimmed first, so that a path of nothing but blanks counts as not set.
    const std::string folder = trimmedBlanks(printer.pdfSavePath);
    if (folder.empty()) {
        orServerLog(options.log)("[PDF] job " + numbers::toString(jobID) + ": no save location set — skipping save");
        return std::nullopt;
    }
    return savePDFCopy(document, folder, sanitizedFileName(printer.name), printer.pdfSaveMode, jobID, options);
}

} // namespace brevanto::server
