#include "BrevantoPrintServer/history/ServerLog.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/Files.h"
#include "platform/time/Time.h"

namespace brevanto::server {

namespace fs = std::filesystem;

ServerLog::ServerLog(fs::path directory, WallClock now)
    : directory_(std::move(directory)),
      now_(now ? std::move(now) : WallClock([] { return std::chrono::system_clock::now(); })),
      systemLog_(std::string(subsystem), std::string(category)),
      queue_(std::make_unique<dispatch::SerialQueue>(std::string(queueLabel))) {}

ServerLog::~ServerLog() {
    flush();
    queue_.reset();
    closeFile();
}

ServerLog& ServerLog::shared() {
    // Never destroyed: threads may still log while static objects go away at exit.
    static ServerLog* instance = new ServerLog(files::configurationDirectory());
    return *instance;
}

void ServerLog::log(std::string_view message) {
    systemLog_.write(message);
    std::string line = timefmt::iso8601Millis(now_());
    line.reserve(line.size() + message.size() + 2);
    line += ' ';
    line += message;
    line += '\n';
    queue_->async([this, line = std::move(line)] { append(line); });
}

void ServerLog::flush() {
    queue_->sync([] {});
}

void ServerLog::append(const std::string& line) {
    std::call_once(directoryOnce_, [this] { (void)files::createDirectories(directory_); });
    const fs::path path = filePath();
    // The file stays open from line to line, but the name decides where a
    // line goes: when server.log was removed by hand or replaced whole (a
    // rotation, here or in the other program), the next line goes to the
    // file that now has the name.
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if (fd_ >= 0 && !(existed && st.st_dev == device_ && st.st_ino == inode_)) closeFile();
    if (fd_ < 0 && !openFile(path)) {
        if (errno != ENOENT) return;
        // The folder went away since the first line (removed by hand): make it
        // again rather than losing every later line.
        (void)files::createDirectories(directory_);
        if (!openFile(path)) return;
    }
    if (!files::writeAll(fd_, line)) return;
    // Only an append to a file that was already there can push it past the
    // limit worth checking; the line that creates the file never rotates.
    if (existed && static_cast<std::uintmax_t>(st.st_size) + line.size() > rotateAbove) rotate(path);
}

bool ServerLog::openFile(const fs::path& path) {
    // Lines go only to a regular file of that name: a FIFO there would
    // hold every later line (and the thread that writes them) until
    // someone reads it, and a link could send them anywhere.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        closeFile();
        return false;
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

void ServerLog::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void ServerLog::rotate(const fs::path& path) {
    // Only the tail is read, from the regular file itself: what else the
    // file holds, however large, is never read.
    auto tailBytes = files::readRegularFileTail(path, keepBytes);
    if (!tailBytes || tailBytes->size <= rotateAbove) return;
    const std::string_view tail(tailBytes->bytes);
    // The cut is a byte position, so the first line may be partial. The tail
    // replaces the file whole, so a crash mid-rotation cannot empty the log;
    // the other program looks the file up by name for each line and follows.
    (void)files::atomicWrite(path, tail);
    closeFile();
}

} // namespace brevanto::server
