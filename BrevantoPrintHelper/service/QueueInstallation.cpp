/*
 * Turns a judged request into runs of the print system's command line tools. judgedInstallRequest
 * decodes and checks the bytes; install and remove then take the lock, ask refusalToTouch whether
 * the queue may be changed, and run lpadmin. Icons follow the queue: they are placed after it has
 * been created and deleted after it has gone. Failures come back as a HelperReply with success
 * false and a message for the caller.
 */
#include "BrevantoPrintHelper/service/QueueInstallation.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "BrevantoPrintHelper/request/HelperInstallRequest.h"
#include "BrevantoPrintHelper/request/HelperProtocol.h"
#include "BrevantoPrintHelper/request/PPDShape.h"
#include "BrevantoPrintHelper/request/QueueTools.h"
#include "BrevantoPrintHelper/service/IconInstaller.h"
#include "platform/log/SystemLog.h"
#include "shared-model/Edition.h"

namespace brevanto::helper {

namespace {

const char* const decodeFailure = "Helper: could not decode install request.";
const char* const judgementFailure = "Helper: rejected install request (invalid queue name, model, or device URI).";

const log::SystemLog& helperLog() {
    static const log::SystemLog log(std::string(busName), "helper");
    return log;
}

std::string orNoOutput(const std::string& output) { return output.empty() ? "no output" : output; }

} // namespace

QueueInstallationPaths systemPaths() {
    QueueInstallationPaths p{std::string(lpadminPath), std::string(cupsenablePath), std::string(cupsacceptPath),
                             std::string(iconFolder), "/tmp"};
    // A variable that is set but empty counts as not set.
    if (const char* folder = std::getenv("BREVANTO_HELPER_ICON_FOLDER"); folder && *folder) p.iconFolder = folder;
    return p;
}

// A failed lookup refuses as well, since the queue might belong to someone else. A free name
// passes, and so does a queue whose device URI is ours. The caller holds lock_, so no other
// request changes the queue between this check and the tools.
std::optional<std::string> QueueInstallation::refusalToTouch(const std::string& queueName) {
    auto existing = lookup_.find(queueName);
    if (!existing) return "Helper: could not check the existing queue '" + queueName + "': " + existing.error();
    if (!*existing || isOurDeviceURI((*existing)->deviceURI)) return std::nullopt;
    return "Helper: the queue '" + queueName + "' was not installed by " + std::string(model::Edition::displayName) +
           "; it was left unchanged.";
}

// Needs no lock and touches no queue, so it can run before the caller is authorised.
std::expected<HelperInstallRequest, HelperReply> judgedInstallRequest(std::string_view requestBytes) {
    auto request = HelperInstallRequest::fromJSON(requestBytes);
    if (!request) return std::unexpected(HelperReply{false, decodeFailure});
    if (!request->isValid()) return std::unexpected(HelperReply{false, judgementFailure});
    return std::move(*request);
}

HelperReply QueueInstallation::install(std::string_view requestBytes) {
    auto request = judgedInstallRequest(requestBytes);
    if (!request) return request.error();
    return install(*request);
}

HelperReply QueueInstallation::install(const HelperInstallRequest& request) {
    std::lock_guard lock(lock_);
    if (auto refusal = refusalToTouch(request.queueName)) return {false, *refusal};

    // The order matters to lpadmin: "-E" after "-p" enables the queue and accepts jobs, while
    // before it the option asks for encryption.
    std::vector<std::string> args = {"-p", request.queueName, "-E", "-v", request.deviceURI};
    // Declared outside the branch so that the PPD object lives until lpadmin has read the file;
    // the reset after the run ends it on success and failure alike.
    std::optional<PrivatePPDFile> ppdFile;
    if (!request.ppd.empty()) {
        ppdFile.emplace(paths_.tempFolder);
        auto path = ppdFile->write(ppdFileBytes(request.ppd));
        if (!path) return {false, "Helper: could not write PPD file: " + ppdFile->error()};
        args.insert(args.end(), {"-P", *path});
    } else {
        args.insert(args.end(), {"-m", request.model});
    }
    args.insert(args.end(), {"-D", request.description, "-L", request.location, "-o",
                             std::string("printer-is-shared=") + (request.shared ? "true" : "false")});
    const ToolResult added = tools_.run(paths_.lpadmin, args);
    ppdFile.reset();
    if (added.status != 0)
        return {false, "lpadmin failed (exit " + std::to_string(added.status) + "): " + orNoOutput(added.output)};

    // The queue exists by now, so the results of these two runs don't change the reply.
    tools_.run(paths_.cupsenable, {request.queueName});
    tools_.run(paths_.cupsaccept, {request.queueName});

    // The icon belongs to the queue now in place and is named after it, so
    // a failed installation leaves none and no request reaches another
    // queue's icon.
    std::string note;
    // Needs both the name and the data. A failure here is logged and added to the message, but the
    // reply still reports success.
    if (request.iconFileName && request.iconData) {
        if (auto error = installIcon(paths_.iconFolder, *request.iconFileName, *request.iconData)) {
            helperLog().write("BrevantoPrintHelper: icon not installed: " + *error);
            note = " (icon not installed: " + *error + ")";
        }
    }

    // A renamed printer's old queue goes only now that the new one is in
    // place, and only when it is one of ours.
    const std::string& previous = request.previousQueueName;
    // An equal name means the queue was replaced in place, and deleting it would remove what was
    // just installed. Going from "Office" to "Office2" installs "Office2" first and then deletes
    // "Office".
    if (!previous.empty() && previous != request.queueName) {
        auto existing = lookup_.find(previous);
        // A failed lookup, a missing queue or someone else's queue just skips the clean-up. The
        // icons go only if the deletion succeeded, so a queue that remains keeps its icon.
        if (existing && *existing && isOurDeviceURI((*existing)->deviceURI)) {
            if (tools_.run(paths_.lpadmin, {"-x", previous}).status == 0) removeIcons(paths_.iconFolder, previous);
        }
    }
    return {true, "Installed printer queue '" + request.queueName + "'." + note};
}

// Checks the name itself because, unlike install, it receives no judged request. A name without a
// queue passes refusalToTouch, and lpadmin's own exit status then decides the reply.
HelperReply QueueInstallation::remove(const std::string& queueName) {
    if (!isValidQueueName(queueName)) return {false, "Helper: invalid queue name."};
    std::lock_guard lock(lock_);
    if (auto refusal = refusalToTouch(queueName)) return {false, *refusal};
    const ToolResult removed = tools_.run(paths_.lpadmin, {"-x", queueName});
    if (removed.status != 0)
        return {false, "lpadmin -x failed (exit " + std::to_string(removed.status) + "): " + removed.output};
    removeIcons(paths_.iconFolder, queueName);
    return {true, "Removed printer queue '" + queueName + "'."};
}

} // namespace brevanto::helper
