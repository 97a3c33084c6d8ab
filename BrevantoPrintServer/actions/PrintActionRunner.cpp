/*
 * Runs a printer's configured actions one after the other on a job's document, in one pass before
 * printing and one after. runList is the shared path: a watermark or region result replaces the
 * document for the actions that follow, while runAction copies it to a folder, gives it to a
 * script or mails it and leaves it unchanged. Scripts and mails first write the PDF below
 * privateFolder, which is made on demand under a mutex. Failures go to the log and the job's
 * issues rather than back to the caller, so a failed action does not keep later ones from running.
 */
#include "BrevantoPrintServer/actions/PrintActionRunner.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintServer/actions/PageActions.h"
#include "BrevantoPrintServer/delivery/FileNames.h"
#include "BrevantoPrintServer/delivery/PDFCopy.h"
#include "platform/files/Files.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/process/Process.h"
#include "platform/text/DateFormat.h"
#include "platform/text/Unicode.h"
#include "shared-model/PageActionGeometry.h"
#include "shared-model/EmailCredentials.h"
#include "shared-model/UUID.h"

namespace brevanto::server {

namespace {

// Gives a view into the caller's own characters, so the result must not outlive them. For "  a b "
// the first kept character is at 2 and the last at 4, which makes a length of 3. A text made of
// `set` alone leaves early, because there is no first position to count from.
std::string_view trimmed(std::string_view text, std::string_view set) {
    auto first = text.find_first_not_of(set);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

// An absent key and a key stored empty look the same here; a caller that must tell them apart asks
// the map itself, as runAction does for "mode".
std::string parameter(const model::PrintActionConfig& action, const std::string& key) {
    auto it = action.parameters.find(key);
    return it == action.parameters.end() ? std::string() : it->second;
}

std::string jobText(std::int32_t jobID) { return std::to_string(jobID); }

// What a job's issue says when the local mail system took no message.
std::string sendmailFailure() { return localisation::Translator::tr("The sendmail program couldn't send the message."); }

// The regular-file test matters because directories usually carry the execute bit too. stat
// follows symbolic links, so a link to a program counts as that program.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

constexpr std::string_view blanksAndLineBreaks = " \t\r\n";

// The search goes on behind the inserted text, so a value holding its own token, such as a job
// named "{job}", is not expanded again and cannot loop forever.
void replaceAll(std::string& text, std::string_view token, std::string_view by) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size()))
        text.replace(at, token.size(), by);
}

// Folds ASCII letters by hand, independent of the process's locale, so "report.PDF" counts and
// gets no second ending.
bool endsWithPDF(std::string_view name) {
    if (name.size() < 4) return false;
    std::string suffix(name.substr(name.size() - 4));
    for (auto& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return suffix == ".pdf";
}

// Data that does not open as a PDF counts as 0 pages, and {pages} then shows "0".
int pdfPageCount(std::string_view document) {
    auto opened = pdf::Document::open(document);
    return opened ? opened->pageCount() : 0;
}

} // namespace

std::vector<model::PrintActionConfig> actionsInOrder(const model::PrinterConfig& printer, bool before) {
    return model::actionsInRunOrder(printer.actions, before);
}

// Tabs are trimmed at the ends but do not split inside the text. "a  b" gives "a" from 0 to 1, an
// empty piece at 2 that is dropped, then "b" from 3 to 4.
std::vector<std::string> splitActionArguments(std::string_view text) {
    std::vector<std::string> pieces;
    text = trimmed(text, " \t");
    std::size_t start = 0;
    while (start <= text.size()) {
        auto space = text.find(' ', start);
        // The last piece has no space behind it, so the end of the text stands in; `start` then
        // becomes size + 1 and ends the loop, for an empty text as well.
        if (space == std::string_view::npos) space = text.size();
        if (space > start) pieces.emplace_back(text.substr(start, space - start));
        start = space + 1;
    }
    return pieces;
}

// Cuts at a whole character, since the result is shown as the job's issue. The status is used only
// when nothing but blanks was written.
std::string processFailureDetail(std::string_view errorOutput, int status) {
    std::string_view text = trimmed(errorOutput, " \t\r\n");
    if (text.empty()) return "Exited with status " + std::to_string(status) + ".";
    // The last 300 characters: count back over the starts of UTF-8 sequences.
    constexpr std::size_t keep = 300;
    std::size_t characters = 0;
    std::size_t at = text.size();
    while (at > 0 && characters < keep) {
        --at;
        // Continuation bytes look like 10xxxxxx and are not counted. "é" is C3 A9: A9 is passed
        // over, C3 counts as one, so the loop can stop at C3 but never between the two.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) ++characters;
    }
    return std::string(text.substr(at));
}

// The order decides what gets filled inside inserted values: a job named "Invoice {printer}" has
// its token replaced, as {job} comes first, while "{job}" in a printer's name stays as written.
std::string expandPlaceholders(std::string_view text, std::string_view jobName, std::string_view printerName,
                               int pageCount, std::string_view locale) {
    // One reading serves both {date} and {time}, so a text using both cannot fall on two sides of
    // midnight.
    const auto now = std::chrono::system_clock::now();
    std::string out(text);
    replaceAll(out, "{job}", jobName);
    replaceAll(out, "{printer}", printerName);
    replaceAll(out, "{date}", text::formatDate(now, text::DateStyle::medium, text::DateStyle::none, locale));
    replaceAll(out, "{time}", text::formatDate(now, text::DateStyle::none, text::DateStyle::shortStyle, locale));
    replaceAll(out, "{pages}", std::to_string(pageCount));
    return out;
}

// Replacing comes before trimming and the fallback, so "/" becomes "-" and is kept, while a text
// of blanks alone becomes "Label".
std::string attachmentBaseName(std::string_view text) {
    std::string name(text);
    for (auto& c : name)
        if (c == '/' || c == ':' || c == '\\') c = '-';
    // The trimmed view points into `name` itself, so a separate string is built from it before
    // `name` is assigned.
    name = std::string(trimmed(name, blanksAndLineBreaks));
    return name.empty() ? "Label" : name;
}

// The error_code overload keeps a failed removal from throwing out of the mail action, whose
// outcome is already settled when it cleans up.
void removeTemporaryItem(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

PrintActionRunner::PrintActionRunner(PrintActionOptions options) : options_(std::move(options)) {
    options_.log = orServerLog(std::move(options_.log));
    if (!options_.actionLog) options_.actionLog = &JobActionLog::shared();
    // A configured folder starts out with madeFolder_ false, which keeps the destructor from
    // deleting a folder that belongs to someone else.
    folder_ = options_.temporaryFolder;
}

void PrintActionRunner::log(const std::string& line) const { options_.log(line); }

void PrintActionRunner::recordIssue(std::int32_t jobID, std::string_view kind, std::string_view name,
                                    std::string_view detail) {
    options_.actionLog->recordIssue(jobID, kind, name, detail);
}

std::string PrintActionRunner::runBeforePrintActions(const model::PrinterConfig& printer, std::string document,
                                                     std::int32_t jobID) {
    return runList(printer, std::move(document), jobID, true);
}

// The resulting document is dropped, yet a watermark or region action in this pass still changes
// what the later actions of the same pass save, run on or mail.
void PrintActionRunner::runAfterPrintActions(const model::PrinterConfig& printer, std::string_view printedLookPDF,
                                             std::int32_t jobID) {
    runList(printer, std::string(printedLookPDF), jobID, false);
}

std::string PrintActionRunner::runList(const model::PrinterConfig& printer, std::string document,
                                       std::int32_t jobID, bool before) {
    for (const auto& action : actionsInOrder(printer, before)) {
        // Stays empty for the actions that run beside the document and for a page action that gave
        // no new PDF; in both cases the next action gets the document as it was.
        std::optional<std::string> changed;
        if (action.type == "watermark") {
            changed = applyWatermark(action, document, jobID, configStore().directory() / "watermarks", options_.log);
        } else if (action.type == "pdfRegion") {
            changed = moveRegions(action, document, jobID, options_.log);
        } else {
            runAction(action, document, printer, jobID);
        }
        if (changed) document = std::move(*changed);
    }
    return document;
}

// Expects the types runList has not taken for itself: "watermark" or "pdfRegion" would end in the
// unknown-type branch here.
void PrintActionRunner::runAction(const model::PrintActionConfig& action, std::string_view document,
                                  const model::PrinterConfig& printer, std::int32_t jobID) {
    const std::string job = jobText(jobID);
    if (action.type == "saveToFolder") {
        const std::string folder(trimmedBlanks(parameter(action, "folder")));
        if (folder.empty()) return;
        std::string mode = parameter(action, "mode");
        // The default applies when the key is absent; a mode stored as an empty text is passed on
        // to savePDFCopy as it stands.
        if (action.parameters.find("mode") == action.parameters.end()) mode = "single";
        PDFCopyOptions copy;
        copy.log = options_.log;
        // The result is an error text, so a value here means failure and an empty optional means
        // the copy was written.
        auto error = savePDFCopy(document, folder, sanitizedFileName(printer.name), mode, jobID, copy);
        if (error) {
            recordIssue(jobID, "save", action.name, *error);
        } else {
            log("[Action] job " + job + ": '" + action.name + "' saved copy to " + folder + " (" + mode + ")");
        }
    } else if (action.type == "runScript") {
        const std::string script(trimmedBlanks(parameter(action, "script")));
        if (script.empty()) return;
        auto pdf = writeTemporaryJobPDF(document, jobID);
        if (!pdf) return;
        std::vector<std::string> arguments;
        std::string executable;
        // An executable file is started directly and so picks its own interpreter; any other
        // existing path is handed to the shell as its first argument.
        if (isExecutableFile(script)) {
            executable = script;
        } else if (fileExists(script)) {
            // Running the script is the action's job, executable bit or not.
            executable = "/bin/sh";
            arguments.push_back(script);
        } else {
            log("[Action] job " + job + ": '" + action.name + "' script not found at " + script);
            recordIssue(jobID, "script", action.name, "Script not found at " + script + ".");
            return;
        }
        // The PDF comes before the configured arguments, so a script finds it as $1 either way.
        // With arguments "-n 2" a script without the execute bit runs as /bin/sh, script, PDF,
        // "-n", "2".
        arguments.push_back(pdf->string());
        for (auto& piece : splitActionArguments(parameter(action, "arguments"))) arguments.push_back(std::move(piece));
        runActionProcess(executable, arguments, jobID, "script '" + action.name + "'", "script", action.name);
        // runActionProcess has waited for the script, so the PDF can go now. A script that needs
        // it for longer has to make its own copy.
        removeTemporaryJobPDF(*pdf);
    } else if (action.type == "runShortcut") {
        // Made on another system, whose Shortcuts this one has not: the
        // action stays as stored, nothing is started for it, and the job
        // says why it did not run.
        log("[Action] job " + job + ": '" + action.name + "' skipped — Shortcuts aren't available on this system");
        recordIssue(jobID, "shortcut", action.name,
                    localisation::Translator::tr("Shortcuts aren't available on this system."));
    } else if (action.type == "email") {
        sendEmailAction(action, document, printer, jobID);
    } else if (action.type == "customCommand") {
        // Wrapped around the printer bytes by the delivery.
    } else {
        log("[Action] job " + job + ": unknown action type " + action.type);
    }
}

// `label` is for the log line, while `kind` and `actionName` form the issue. One call records at
// most one issue, because each failing outcome returns or is the last step.
void PrintActionRunner::runActionProcess(const std::string& executable, const std::vector<std::string>& arguments,
                                         std::int32_t jobID, std::string_view label, std::string_view kind,
                                         std::string_view actionName) {
    const std::string prefix = "[Action] job " + jobText(jobID) + ": " + std::string(label);
    // The program's own path is argv[0], as the process expects; the arguments follow from index
    // 1.
    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    process::RunOptions run;
    run.discardOutput = true;
    run.timeLimit = options_.processTimeLimit;
    run.errorOutputLimit = 64 * 1024; // far more than the 300 characters kept
    // A script never outlives the server, and a stop of the server ends it.
    run.endWithParent = true;
    auto result = process::run(argv, run);
    // No result means the process never started, which is a different case from one that ran and
    // failed.
    if (!result) {
        std::string description = std::strerror(result.error().code);
        log(prefix + " failed to launch — " + description);
        recordIssue(jobID, kind, actionName, "Couldn't start: " + description);
        return;
    }
    // Both ways of being ended from here are handled before the status, so the issue names the
    // reason instead of a bare signal number.
    if (result->timedOut) {
        log(prefix + " timed out and was stopped");
        recordIssue(jobID, kind, actionName, "Timed out.");
        return;
    }
    if (result->stopped) {
        log(prefix + " was ended: the server is stopping");
        recordIssue(jobID, kind, actionName, "Ended: the server stopped.");
        return;
    }
    // Follows the shell's convention for a process ended by a signal: signal 9 is reported as 137,
    // apart from ordinary exit codes.
    const int status = result->exited ? result->exitCode : 128 + result->signal;
    log(prefix + " exited " + std::to_string(status));
    if (status != 0) recordIssue(jobID, kind, actionName, processFailureDetail(result->errorOutput, status));
}

model::ConfigStore& PrintActionRunner::configStore() const {
    return options_.configStore ? *options_.configStore : model::ConfigStore::shared();
}

// Log and issue get the same detail text, so an issue can be found again in the log by its
// wording.
void PrintActionRunner::reportEmailFailure(std::string_view detail, std::int32_t jobID,
                                           const model::PrintActionConfig& action) {
    log("[Action] job " + jobText(jobID) + ": '" + action.name + "' email failed — " + std::string(detail));
    recordIssue(jobID, "email", action.name, detail);
}

// The steps are ordered by cost: recipient, texts, attachment on disk, then account and sending.
// Once the attachment is written, no outcome returns early, so each reaches the removal of the
// folder at the end.
void PrintActionRunner::sendEmailAction(const model::PrintActionConfig& action, std::string_view document,
                                        const model::PrinterConfig& printer, std::int32_t jobID) {
    const std::string recipient(trimmedBlanks(parameter(action, "recipient")));
    if (recipient.empty()) return reportEmailFailure("No recipient is set.", jobID, action);
    const std::string jobName = options_.actionLog->jobName(jobID);
    const int pages = pdfPageCount(document);
    // A setting of blanks or line breaks counts as not set. A subject of " \n" thus falls back to
    // "{printer}: {job}" and may come out as "Shop/Label: Invoice 7".
    auto filled = [&](const std::string& key, std::string_view fallback) {
        std::string text = parameter(action, key);
        if (trimmed(text, blanksAndLineBreaks).empty()) text = fallback;
        return expandPlaceholders(text, jobName, printer.name, pages, options_.dateLocale);
    };
    const std::string subject = filled("subject", "{printer}: {job}");
    const std::string body = filled("body", "Printed document attached.");
    // The placeholders are filled before the name is cleaned, so a "/" that came in with the job's
    // name is replaced as well.
    std::string attachmentName = attachmentBaseName(filled("filename", "{job}"));
    if (!endsWithPDF(attachmentName)) attachmentName += ".pdf";

    std::string error;
    auto base = privateFolder(error);
    std::filesystem::path folder;
    if (base) {
        // A folder of its own per mail lets the attachment keep a fixed name without two mails
        // meeting. mkdir fails on an existing name, so the folder is new when it succeeds.
        folder = *base / ("brevanto-mail-" + model::makeUUIDString());
        if (::mkdir(folder.c_str(), 0700) != 0) error = std::strerror(errno);
    }
    // `error` is filled by whichever step failed, privateFolder or mkdir. No folder was made in
    // either case, so there is nothing to remove.
    if (!base || !error.empty())
        return reportEmailFailure("Couldn't prepare the attachment: " + error, jobID, action);
    // The file's own name is fixed: the job's name, which came over the
    // network, travels only in the message, where no length limit of the
    // file system can make the e-mail fail.
    const std::filesystem::path attachment = folder / "attachment.pdf";
    if (auto written = files::createNewFile(attachment, document, 0600); !written) {
        removeTemporaryItem(folder);
        return reportEmailFailure("Couldn't prepare the attachment: " + written.error().message, jobID, action);
    }

    const std::string& accountID = parameter(action, "account");
    if (!accountID.empty()) {
        // The accounts are read at the time of sending, so one deleted since the action was set up
        // is noticed here. `found` points into this local list, which must stay until the mail is
        // sent.
        const auto accounts = configStore().loadDocument().emailAccounts;
        auto found = std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.id == accountID; });
        if (found == accounts.end()) {
            reportEmailFailure("The email account chosen for this action no longer exists.", jobID, action);
        } else {
            // Without a user name the server takes the message without a
            // login, so the keyring is not asked for a password.
            const std::optional<std::string> password =
                found->username.empty() ? std::nullopt : model::EmailCredentials::loadCredentials(found->id);
            auto sent = model::SMTPMailer::sendMail(*found, password, recipient, subject, body, attachment,
                                                    attachmentName, options_.mailer);
            if (!sent) {
                reportEmailFailure(sent.error().message, jobID, action);
            } else {
                log("[Action] job " + jobText(jobID) + ": '" + action.name + "' emailed to " + recipient + " via " +
                    found->displayName());
            }
        }
    } else if (auto failed = sendViaSendmail(recipient, subject, body, attachment, attachmentName, jobID, action.name)) {
        reportEmailFailure(*failed, jobID, action);
    }
    // sendMail and sendViaSendmail have both returned by now, so nothing reads the attachment any
    // more.
    removeTemporaryItem(folder);
}

// Returns nothing on success and otherwise the text for the issue, which the caller records; here
// the details go to the log alone.
std::optional<std::string> PrintActionRunner::sendViaSendmail(std::string_view recipient, std::string_view subject,
                                                             std::string_view body,
                                                             const std::filesystem::path& attachment,
                                                             std::string_view attachmentName, std::int32_t jobID,
                                                             std::string_view actionName) {
    const std::string prefix = "[Action] job " + jobText(jobID) + ": '" + std::string(actionName) + "' email";
    const std::string sendmail = options_.sendmail.string();
    // Checked before the message is built, so a system without the program costs no work and gives
    // the general failure text.
    if (::access(sendmail.c_str(), X_OK) != 0) {
        log(prefix + " couldn't launch " + sendmail + " — " + std::strerror(errno));
        return sendmailFailure();
    }
    // No account, so no sender: the local mail system writes the user's own.
    model::EmailAccount local;
    local.fromAddress.clear();
    // The recipients go into the message itself, because "-t" makes sendmail read them from its
    // headers and none are passed as arguments.
    auto built = model::SMTPMailer::buildMessage(local, model::splitRecipients(recipient), subject, body, attachment,
                                                 std::string(attachmentName));
    if (!built) {
        log(prefix + " not sent — " + built.error().message);
        return built.error().message;
    }
    std::string message = std::move(*built);
    // Local submission takes Unix line ends; the mail system writes CR LF
    // on the wire.
    std::string unix;
    unix.reserve(message.size());
    // A CR goes only when an LF follows it: "a\r\nb\rc" becomes "a\nb\rc". The bound on i + 1
    // keeps a CR at the very end.
    for (std::size_t i = 0; i < message.size(); ++i)
        if (!(message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n')) unix += message[i];
    message.clear();

    process::RunOptions run;
    run.input = std::move(unix);
    run.discardOutput = true;
    run.timeLimit = options_.processTimeLimit;
    run.errorOutputLimit = 64 * 1024;
    // "-oi" keeps a line holding a single dot from being taken as the end of the message.
    auto result = process::run({sendmail, "-t", "-oi"}, run);
    if (!result) {
        const std::string description = std::strerror(result.error().code);
        log(prefix + " couldn't launch " + sendmail + " — " + description);
        // Said as a script's failed start is, not as the system's bare words.
        return "Couldn't start: " + description;
    }
    if (result->succeeded()) {
        log("[Action] job " + jobText(jobID) + ": '" + std::string(actionName) + "' emailed to " +
            std::string(recipient));
        return std::nullopt;
    }
    const int status = result->exited ? result->exitCode : 128 + result->signal;
    // Output that is not valid UTF-8 is dropped whole, so the issue then shows the general failure
    // text rather than broken characters.
    const std::string said = text::isValidUTF8(result->errorOutput)
                                 ? std::string(trimmed(result->errorOutput, blanksAndLineBreaks))
                                 : std::string();
    log(prefix + " failed (status " + std::to_string(status) + ") — " + (result->timedOut ? "Timed out." : said));
    if (result->timedOut) return std::string("Timed out.");
    return said.empty() ? sendmailFailure() : said;
}

// Removes the folder only if privateFolder made it; a configured one stays, with whatever else it
// holds.
PrintActionRunner::~PrintActionRunner() {
    std::lock_guard lock(folderMutex_);
    if (!madeFolder_) return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void PrintActionRunner::removeTemporaryJobPDF(const std::filesystem::path& pdf) {
    std::error_code ec;
    std::filesystem::remove(pdf, ec);
}

// Gives a copy of the path, so callers use it without holding the lock. `error` is written only
// when nothing is returned, and sendEmailAction relies on that.
std::optional<std::filesystem::path> PrintActionRunner::privateFolder(std::string& error) {
    std::lock_guard lock(folderMutex_);
    if (!folder_.empty()) {
        std::error_code ec;
        // Tested on each call, so a folder that has vanished since, configured or made here, is
        // replaced by a new one instead of failing the later actions.
        if (std::filesystem::is_directory(folder_, ec)) return folder_;
    }
    std::filesystem::path base;
    // The runtime directory is used if it exists and can be written and entered; otherwise the
    // system's temporary folder is taken, and "/tmp" if that cannot be found.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        if (std::filesystem::is_directory(runtime, ec) && ::access(runtime, W_OK | X_OK) == 0) base = runtime;
    }
    if (base.empty()) {
        std::error_code ec;
        base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
    }
    std::string pattern = (base / "brevanto-actions-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards and must be a
    // writable string of its own.
    if (!::mkdtemp(pattern.data())) { // mkdtemp makes it 0700
        error = std::strerror(errno);
        return std::nullopt;
    }
    folder_ = pattern;
    madeFolder_ = true;
    return folder_;
}

std::optional<std::filesystem::path> PrintActionRunner::writeTemporaryJobPDF(std::string_view document,
                                                                             std::int32_t jobID) {
    std::string error;
    auto folder = privateFolder(error);
    if (folder) {
        // The UUID keeps two scripts of the same job apart; the job's number is there for people
        // looking into the folder.
        auto path = *folder / ("brevanto-job-" + jobText(jobID) + "-" + model::makeUUIDString() + ".pdf");
        // Created exclusively, so nothing placed at the name beforehand is followed.
        auto written = files::createNewFile(path, document, 0600);
        if (written) return path;
        // Lets both failures, no folder and no file, share the one log line below.
        error = written.error().message;
    }
    log("[Action] job " + jobText(jobID) + ": couldn't write temp PDF — " + error);
    return std::nullopt;
}

} // namespace brevanto::server
