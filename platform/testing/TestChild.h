#pragma once
// A tool a test starts in the background and stops when it ends. The tool stays
// this process's own unreaped child until it is stopped, so the signal that stops
// it can only ever reach it: a process id handed to a background reaper may
// already belong to another process (another test's daemon) by the time the
// test ends, as the machine recycles ids quickly.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace brevanto::test {

class TestChild {
public:
    TestChild() = default;
    // Starts argv (a bare name is looked up in PATH) with standard input and
    // output on /dev/null and standard error inherited, or appended to
    // `errorLog` when one is given; started() says whether it started,
    // error() why not. A daemon whose own children may outlive the test
    // writes to a log: whatever holds the test's standard error open keeps
    // ctest waiting for the test's end until its time-out.
    explicit TestChild(const std::vector<std::string>& argv, const std::string& errorLog = {});
    ~TestChild() { stop(); }
    TestChild(TestChild&& other) noexcept;
    TestChild& operator=(TestChild&& other) noexcept;
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    // Whether it has not ended yet (an ended child stays unreaped until
    // waitForExit or stop).
    bool running() const;
    // Waits up to `limit` for it to end and reaps it: its exit status, or
    // 128 + the signal that ended it; none while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    // SIGTERM, up to 5 s for it to end, then SIGKILL; reaps it. Does nothing
    // when it was not started or is stopped already.
    void stop();

private:
    pid_t pid_ = -1;
    std::string error_;
};

} // namespace brevanto::test
