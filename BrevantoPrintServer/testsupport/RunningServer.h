#pragma once
// The server program itself on a port of the system's choosing, with the
// configuration of the calling test's home, stopped with SIGTERM.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/Process.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server::testsupport {

class RunningServer {
public:
    // Starts `program` with --port 0 --log-stderr and waits (at most 20 s)
    // for the banner that names the port; port() is 0 when none came. With
    // a network namespace's name, the program runs inside it.
    explicit RunningServer(const std::filesystem::path& program, const std::string& networkNamespace = {});
    // SIGTERM, then SIGKILL when it has not exited within 10 s.
    ~RunningServer();
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // Everything it wrote to standard error (its log lines) so far.
    std::string output() const;
    // ipp://127.0.0.1:<port>/ipp/print/<printerID>
    std::string uri(const std::string& printerID) const;

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::string output_;
    std::thread reader_;
};

// Writes the printers.json the program reads at start, in the calling
// test's home (fails the test when it cannot).
void writeConfiguration(const std::vector<model::PrinterConfig>& printers);

// Options for process::run with only a time limit.
process::RunOptions limit(std::chrono::milliseconds time);

// Asks `condition` every 50 ms until it holds or `limit` has passed; its
// last answer.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Whether something accepts a TCP connection on 127.0.0.1:`port`.
bool loopbackPortAnswers(int port);

// Whether a cupsd answers (scripts/services starts one for the tests).
bool cupsdRunning();

} // namespace brevanto::server::testsupport
