/*
 * Forks and executes the server program with its standard error on a pipe, and learns its port
 * from the banner it prints there. A reader thread collects the output under the mutex and wakes
 * the constructor, which waits for the banner. Destruction stops the process first, since its exit
 * closes the pipe and so lets the reader finish. The free functions give tests a configuration to
 * start from and ways to wait for or probe services.
 */
#include "BrevantoPrintServer/testsupport/RunningServer.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "platform/files/Files.h"
#include "platform/testing/MDNSNamespace.h"
#include "shared-model/PrinterConfigDocument.h"

namespace brevanto::server::testsupport {

using namespace std::chrono_literals;

RunningServer::RunningServer(const std::filesystem::path& program, const std::string& networkNamespace) {
    int fds[2];
    // Close-on-exec drops both pipe ends in the new program, while the copy made by dup2 lacks the
    // flag and stays open as standard error.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        // Done after the fork, so the child alone changes namespace and the test stays in its own.
        if (!networkNamespace.empty() && !test::enterNetworkNamespace(networkNamespace)) _exit(126);
        ::execl(program.c_str(), program.c_str(), "--port", "0", "--log-stderr", static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stream buffers the child inherited from the test
        // process.
        _exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        return;
    }
    fd_ = fds[0];
    // The whole output is read as it comes, so the server never blocks on a
    // full pipe and the tests can look at its log lines.
    reader_ = std::thread([this] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0) {
            std::lock_guard lock(mutex_);
            output_.append(buf, static_cast<std::size_t>(n));
            cv_.notify_all();
        }
    });
    std::unique_lock lock(mutex_);
    // The newline shows that the whole banner line has arrived, so a port cut in half between two
    // reads is not parsed.
    cv_.wait_for(lock, 20s, [&] { return output_.find("/ipp/print\n") != std::string::npos; });
    const auto at = output_.find("ipp://localhost:");
    if (at != std::string::npos) port_ = std::atoi(output_.c_str() + at + 16);
}

RunningServer::~RunningServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        int status = 0;
        pid_t done = 0;
        // waitpid returns 0 while the child still runs; its process id or an error ends the loop.
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        if (done == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    // The pipe closes with the process, which ends the reader.
    if (reader_.joinable()) reader_.join();
    // Closed after the join, so the reader cannot be left reading a descriptor number that has
    // been reused.
    if (fd_ >= 0) ::close(fd_);
}

std::string RunningServer::output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

std::string RunningServer::uri(const std::string& printerID) const {
    return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print/" + printerID;
}

void writeConfiguration(const std::vector<model::PrinterConfig>& printers) {
    model::PrinterConfigDocument doc;
    doc.printers = printers;
    // A failed ASSERT returns from this function alone; the caller goes on unless it checks for a
    // fatal failure.
    ASSERT_TRUE(files::createDirectories(files::configurationDirectory()));
    ASSERT_TRUE(files::atomicWrite(files::configurationDirectory() / "printers.json", doc.encode()));
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    // Asked once more after the deadline, so a change during the last sleep counts and a limit of
    // zero still gets one try.
    return condition();
}

process::RunOptions limit(std::chrono::milliseconds time) {
    process::RunOptions o;
    o.timeLimit = time;
    return o;
}

bool loopbackPortAnswers(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

bool cupsdRunning() {
    auto run = process::run({"lpstat", "-r"}, limit(std::chrono::seconds(10)));
    // The text is checked as well because lpstat can exit successfully while reporting that the
    // scheduler is not running.
    return run && run->succeeded() && run->output.find("scheduler is running") != std::string::npos;
}

} // namespace brevanto::server::testsupport
