/*
 * Runs a queue tool as a child process and folds its end into one status and one text, and keeps a
 * temporary PPD in a folder of its own. The PPD's path comes from write() and holds only while the
 * PrivatePPDFile lives, so that object must outlast the tool run that reads it.
 */
#include "BrevantoPrintHelper/request/QueueTools.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/process/Process.h"
#include "platform/text/Unicode.h"

namespace brevanto::helper {

ToolResult ProcessQueueTools::run(const std::string& path, const std::vector<std::string>& arguments) {
    // A guard object, so that onEnd_ runs on each way out, also when the tool could not be
    // started.
    struct Busy {
        const ProcessQueueTools& tools;
        explicit Busy(const ProcessQueueTools& t) : tools(t) { if (tools.onStart_) tools.onStart_(); }
        ~Busy() { if (tools.onEnd_) tools.onEnd_(); }
    } busy(*this);
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    process::RunOptions options;
    options.mergeErrorIntoOutput = true;
    options.workingDirectory = tempFolder_;
    options.environment = {"TMPDIR=" + tempFolder_};
    // lpadmin waits on the print service, which can be slow to answer while
    // it starts; a tool that hangs for good is ended all the same.
    options.timeLimit = std::chrono::minutes(5);
    auto r = process::run(argv, options);
    if (!r) return {-1, r.error().message};
    ToolResult result;
    // A tool ended by signal 9 gives 137.
    result.status = r->exited ? r->exitCode : 128 + r->signal;
    if (text::isValidUTF8(r->output)) result.output = text::trimmingWhiteSpace(r->output);
    return result;
}

PrivatePPDFile::PrivatePPDFile(const std::string& tempFolder) {
    std::string pattern = tempFolder + "/brevanto-print-XXXXXX";
    if (::mkdtemp(pattern.data())) folder_ = pattern;
    else error_ = std::strerror(errno);
}

PrivatePPDFile::~PrivatePPDFile() {
    // The file goes first, since rmdir fails on a folder that is not empty.
    if (!path_.empty()) ::unlink(path_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
}

std::optional<std::string> PrivatePPDFile::write(const std::string& bytes) {
    if (folder_.empty()) return std::nullopt;
    const std::string path = folder_ + "/queue.ppd";
    // O_EXCL makes a second write() on the same object fail with EEXIST.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return std::nullopt;
    }
    // Set before the first byte is written, so the destructor also removes a half-written file.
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

} // namespace brevanto::helper
