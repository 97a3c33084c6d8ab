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
#include "BrevantoPrintHelper/service/IconInstaller.h"
#include "platform/log/SystemLog.h"

namespace brevanto::helper {

namespace {

const char* const decodeFailure = "Helper: could not decode install request.";
const char* const judgementFailure = "Helper: rejected install request (invalid queue name, model, or device URI).";

// A folder only root can enter, made fresh for one PPD, with the file in it.
class PrivatePPDFile {
public:
    explicit PrivatePPDFile(const std::string& tempFolder) {
        std::string pattern = tempFolder + "/brevanto-print-XXXXXX";
        if (::mkdtemp(pattern.data())) folder_ = pattern;
        else error_ = std::strerror(errno);
    }
    ~PrivatePPDFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
        if (!folder_.empty()) ::rmdir(folder_.c_str());
    }
    PrivatePPDFile(const PrivatePPDFile&) = delete;
    PrivatePPDFile& operator=(const PrivatePPDFile&) = delete;

    // The file's path, or none with error() set.
    std::optional<std::string> write(const std::string& bytes) {
        if (folder_.empty()) return std::nullopt;
        const std::string path = folder_ + "/queue.ppd";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error_ = std::strerror(errno);
            return std::nullopt;
        }
        path_ = path;
        std::size_t written = 0;
        while (written < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = std::strerror(errno);
                ::close(fd);
                return std::nullopt;
            }
            written += static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0) {
            error_ = std::strerror(errno);
            return std::nullopt;
        }
        return path;
    }
    const std::string& error() const { return error_; }

private:
    std::string folder_, path_, error_;
};

const log::SystemLog& helperLog() {
    static const log::SystemLog log(std::string(busName), "helper");
    return log;
}

std::string orNoOutput(const std::string& output) { return output.empty() ? "no output" : output; }

} // namespace

QueueInstallationPaths systemPaths() {
    QueueInstallationPaths p{std::string(lpadminPath), std::string(cupsenablePath), std::string(cupsacceptPath),
                             std::string(iconFolder), "/tmp"};
    if (const char* folder = std::getenv("BREVANTO_HELPER_ICON_FOLDER"); folder && *folder) p.iconFolder = folder;
    return p;
}

std::optional<std::string> QueueInstallation::refusalToTouch(const std::string& queueName) {
    auto existing = lookup_.find(queueName);
    if (!existing) return "Helper: could not check the existing queue '" + queueName + "': " + existing.error();
    if (!*existing || isOurDeviceURI((*existing)->deviceURI)) return std::nullopt;
    return "Helper: the queue '" + queueName +
           "' was not installed by Brevanto Print; it was left unchanged.";
}

HelperReply QueueInstallation::install(std::string_view requestBytes) {
    auto request = HelperInstallRequest::fromJSON(requestBytes);
    if (!request) return {false, decodeFailure};
    if (!request->isValid()) return {false, judgementFailure};

    std::lock_guard lock(lock_);
    if (auto refusal = refusalToTouch(request->queueName)) return {false, *refusal};

    std::string note;
    if (request->iconFileName && request->iconData) {
        if (auto error = installIcon(paths_.iconFolder, *request->iconFileName, *request->iconData)) {
            helperLog().write("BrevantoPrintHelper: icon not installed: " + *error);
            note = " (icon not installed: " + *error + ")";
        }
    }

    std::vector<std::string> args = {"-p", request->queueName, "-E", "-v", request->deviceURI};
    std::optional<PrivatePPDFile> ppdFile;
    if (!request->ppd.empty()) {
        ppdFile.emplace(paths_.tempFolder);
        auto path = ppdFile->write(ppdFileBytes(request->ppd));
        if (!path) return {false, "Helper: could not write PPD file: " + ppdFile->error()};
        args.insert(args.end(), {"-P", *path});
    } else {
        args.insert(args.end(), {"-m", request->model});
    }
    args.insert(args.end(), {"-D", request->description, "-L", request->location, "-o",
                             std::string("printer-is-shared=") + (request->shared ? "true" : "false")});
    const ToolResult added = tools_.run(paths_.lpadmin, args);
    ppdFile.reset();
    if (added.status != 0)
        return {false, "lpadmin failed (exit " + std::to_string(added.status) + "): " + orNoOutput(added.output)};

    tools_.run(paths_.cupsenable, {request->queueName});
    tools_.run(paths_.cupsaccept, {request->queueName});

    // A renamed printer's old queue goes only now that the new one is in
    // place, and only when it is one of ours.
    const std::string& previous = request->previousQueueName;
    if (!previous.empty() && previous != request->queueName) {
        auto existing = lookup_.find(previous);
        if (existing && *existing && isOurDeviceURI((*existing)->deviceURI))
            tools_.run(paths_.lpadmin, {"-x", previous});
    }
    return {true, "Installed printer queue '" + request->queueName + "'." + note};
}

HelperReply QueueInstallation::remove(const std::string& queueName) {
    if (!isValidQueueName(queueName)) return {false, "Helper: invalid queue name."};
    std::lock_guard lock(lock_);
    if (auto refusal = refusalToTouch(queueName)) return {false, *refusal};
    const ToolResult removed = tools_.run(paths_.lpadmin, {"-x", queueName});
    if (removed.status != 0)
        return {false, "lpadmin -x failed (exit " + std::to_string(removed.status) + "): " + removed.output};
    return {true, "Removed printer queue '" + queueName + "'."};
}

} // namespace brevanto::helper
