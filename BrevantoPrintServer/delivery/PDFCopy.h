#pragma once
// PDF copies of jobs: the output of "PDF" printers (saveJobPDF) and of the
// save-to-folder action (savePDFCopy), as one file or one file per page.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/delivery/DeliveryLog.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

struct PDFCopyOptions {
    LogFunction log;                                          // server log when empty
    std::function<std::chrono::system_clock::time_point()> now; // the clock when empty
};

// Writes the document into `folder` ("~" allowed; created with its parents):
// mode "perPage" gives base-stamp-p1.pdf, -p2.pdf … (one stamp per job), every
// other mode, and a document that is no PDF or has no pages, base-stamp.pdf.
// A name already taken gets a counter; nothing is overwritten. Returns the
// error text for the user, or none.
std::optional<std::string> savePDFCopy(std::string_view document, std::string_view folder,
                                       std::string_view baseName, std::string_view mode, std::int32_t jobID,
                                       const PDFCopyOptions& options = {});

// The copy of a "PDF" printer's job into its pdfSavePath, named after the
// printer, in its pdfSaveMode. Returns the error text for the user when the
// folder could not be made or a file not written (also logged); none when
// it was saved, or when no save location is set (which is only logged).
std::optional<std::string> saveJobPDF(std::string_view document, const model::PrinterConfig& printer, std::int32_t jobID,
                const PDFCopyOptions& options = {});

} // namespace brevanto::server
