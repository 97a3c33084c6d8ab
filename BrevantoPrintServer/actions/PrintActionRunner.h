#pragma once
// The printer's print actions around a job: the "before" actions on the
// document as it came, the others on the printed-look PDF after delivery.
// Saving a copy to a folder, running a script and e-mailing the
// PDF happen here; the watermark and region moves are PageActions.h.
// No action ever fails the job: every problem is logged and recorded as an
// issue of the job ("kind|action name|detail") in the job action log.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BrevantoPrintServer/delivery/DeliveryLog.h"
#include "BrevantoPrintServer/delivery/JobActionLog.h"
#include "BrevantoPrintServer/road/RoadServices.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/PrintActionConfig.h"
#include "shared-model/PrinterConfig.h"
#include "shared-model/SMTPMailer.h"

namespace brevanto::server {

struct PrintActionOptions {
    LogFunction log;                  // server log when empty
    JobActionLog* actionLog = nullptr; // JobActionLog::shared() when null
    // A script still running after this long is ended, with its
    // own children, and recorded as "Timed out.".
    std::chrono::milliseconds processTimeLimit{std::chrono::minutes(10)};
    // Where the temporary PDFs of scripts go; when empty a
    // private folder (0700) is made on first use under $XDG_RUNTIME_DIR,
    // else the system's temporary folder.
    std::filesystem::path temporaryFolder;
    // The e-mail accounts and the "watermarks" folder; ConfigStore::shared()
    // when null.
    model::ConfigStore* configStore = nullptr;
    model::SMTPMailerOptions mailer;
    // Sends the e-mails of actions without an account, as the desktop's
    // mail program would: the message on its standard input, "-t -oi".
    std::filesystem::path sendmail = "/usr/sbin/sendmail";
    // The locale of {date} and {time}; the process's own when empty.
    std::string dateLocale;
};

// The printer's actions of one timing ("before" when `before`, all others
// otherwise) sorted by order; equal orders keep their stored order.
std::vector<model::PrintActionConfig> actionsInOrder(const model::PrinterConfig& printer, bool before);

// The arguments text split at spaces, empty pieces dropped (no quoting).
std::vector<std::string> splitActionArguments(std::string_view text);

// What an action process that failed with `status` wrote on standard error,
// decoded as UTF-8 and trimmed, as its last 300 characters; "Exited with
// status N." when it wrote nothing.
std::string processFailureDetail(std::string_view errorOutput, int status);

// The e-mail placeholders replaced one after the other, each over the
// result of the one before: {job}, {printer}, {date} (medium style), {time}
// (short style), {pages}. The date and time are taken once.
std::string expandPlaceholders(std::string_view text, std::string_view jobName, std::string_view printerName,
                               int pageCount, std::string_view locale = {});

// A file name from a text: "/", ":" and "\" become "-", blanks and line
// breaks at either end go; "Label" when nothing is left.
std::string attachmentBaseName(std::string_view text);

// Removes a file or a folder with what it holds; errors are ignored.
void removeTemporaryItem(const std::filesystem::path& path);

class PrintActionRunner final : public PrintActions {
public:
    explicit PrintActionRunner(PrintActionOptions options = {});
    // Takes its private folder of job PDFs with it.
    ~PrintActionRunner();
    PrintActionRunner(const PrintActionRunner&) = delete;
    PrintActionRunner& operator=(const PrintActionRunner&) = delete;

    std::string runBeforePrintActions(const model::PrinterConfig& printer, std::string document,
                                      std::int32_t jobID) override;
    void runAfterPrintActions(const model::PrinterConfig& printer, std::string_view printedLookPDF,
                              std::int32_t jobID) override;

    // One action of the types "saveToFolder", "runScript" and "email"
    // ("customCommand" wraps the printer bytes elsewhere); a "runShortcut"
    // one is recorded on the job as not available on this system.
    void runAction(const model::PrintActionConfig& action, std::string_view document,
                   const model::PrinterConfig& printer, std::int32_t jobID);

    // The "email" type: the document attached, through the action's account
    // or, without one, through the local mail system.
    void sendEmailAction(const model::PrintActionConfig& action, std::string_view document,
                         const model::PrinterConfig& printer, std::int32_t jobID);

    // Hands the message to the local mail system (sendmail -t -oi); the
    // error text when it did not take it.
    std::optional<std::string> sendViaSendmail(std::string_view recipient, std::string_view subject,
                                              std::string_view body, const std::filesystem::path& attachment,
                                              std::string_view attachmentName, std::int32_t jobID,
                                              std::string_view actionName);

    // Runs a script and waits for it: standard output is thrown
    // away, the end of standard error becomes the issue when it fails.
    void runActionProcess(const std::string& executable, const std::vector<std::string>& arguments,
                          std::int32_t jobID, std::string_view label, std::string_view kind,
                          std::string_view actionName);

    // The document as "brevanto-job-<id>-<UUID>.pdf" (0600) in the private
    // temporary folder; none (logged) when it could not be written.
    std::optional<std::filesystem::path> writeTemporaryJobPDF(std::string_view document, std::int32_t jobID);
    // The copy a script was given, once it has ended.
    static void removeTemporaryJobPDF(const std::filesystem::path& pdf);

private:
    std::string runList(const model::PrinterConfig& printer, std::string document, std::int32_t jobID,
                        bool before);
    std::optional<std::filesystem::path> privateFolder(std::string& error);
    void log(const std::string& line) const;
    void reportEmailFailure(std::string_view detail, std::int32_t jobID, const model::PrintActionConfig& action);
    model::ConfigStore& configStore() const;
    void recordIssue(std::int32_t jobID, std::string_view kind, std::string_view name, std::string_view detail);

    PrintActionOptions options_;
    std::mutex folderMutex_;
    std::filesystem::path folder_; // guarded by folderMutex_
    bool madeFolder_ = false;      // folder_ is this runner's own; guarded by folderMutex_
};

} // namespace brevanto::server
