#include "BrevantoPrintServer/history/ServerLog.h"

#include <cerrno>
#include <system_error>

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
    fs::path path = filePath();
    std::error_code ec;
    bool existed = fs::exists(path, ec);
    auto written = files::appendFile(path, line);
    if (!written && written.error().code == ENOENT) {
        // The folder went away since the first line (removed by hand): make it
        // again rather than losing every later line.
        (void)files::createDirectories(directory_);
        written = files::appendFile(path, line);
    }
    // Only an append to a file that was already there can push it past the
    // limit worth checking; the line that creates the file never rotates.
    if (written && existed) rotate(path);
}

void ServerLog::rotate(const fs::path& path) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size <= rotateAbove) return;
    auto bytes = files::readFile(path);
    if (!bytes || bytes->size() <= keepBytes) return;
    std::string_view tail(*bytes);
    tail.remove_prefix(bytes->size() - keepBytes);
    // The cut is a byte position, so the first line may be partial. The tail
    // replaces the file whole, so a crash mid-rotation cannot empty the log;
    // the other program opens the file by name for each line and follows.
    (void)files::atomicWrite(path, tail);
}

} // namespace brevanto::server
