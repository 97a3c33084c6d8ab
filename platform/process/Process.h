#pragma once
// Running tools as child processes. Arguments always go to the tool as an
// argument vector, never through a shell, so no text a user or a peer typed
// can turn into a command. Every child is reaped: run() waits for it, and
// launchDetached() hands it to a reaper thread.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace brevanto::process {

struct SpawnError {
    int code = 0;          // errno of the failed start
    std::string message;   // names the tool
};

struct RunOptions {
    // Written to the child's standard input, which is then closed. Without
    // input the child reads an empty standard input.
    std::string input;
    // The whole run (start, input, output, exit) must end within this time;
    // a child still running then is killed together with its process group.
    std::chrono::milliseconds timeLimit{std::chrono::seconds(60)};
    std::optional<std::filesystem::path> workingDirectory;
    // Extra variables on top of the current environment ("NAME=value").
    std::vector<std::string> environment;
    // The child's standard output goes to /dev/null instead of being collected.
    bool discardOutput = false;
    // Standard error goes into the same pipe as standard output, so `output`
    // holds both streams in the order the tool wrote them.
    bool mergeErrorIntoOutput = false;
    // Keeps only the last this many bytes of standard error (0: all of it),
    // so a tool that floods the stream cannot fill the server's memory.
    std::size_t errorOutputLimit = 0;
    // The child is killed when this process ends, even by SIGKILL (the
    // kernel's parent-death signal, tied to the thread that waits in run()).
    bool endWithParent = false;
};

struct RunResult {
    bool exited = false;   // ended by exit(), so exitCode is meaningful
    int exitCode = -1;
    int signal = 0;        // the signal that ended it, when not exited
    bool timedOut = false; // killed because the time limit passed
    bool stopped = false;  // ended by endRunningChildren()
    std::string output;        // standard output
    std::string errorOutput;   // standard error

    bool succeeded() const { return exited && exitCode == 0 && !timedOut; }
};

// Runs argv[0] (a path; a bare name is looked up in PATH) with the arguments
// argv[1...] and waits for it, collecting both output streams. Fails only
// when the tool cannot be started at all.
std::expected<RunResult, SpawnError> run(const std::vector<std::string>& argv,
                                         const RunOptions& options = {});

// For a process that is stopping: every child that run() waits for, now or
// later, is asked to end (SIGTERM to its process group) and killed with its
// group once `grace` has passed; run() then reports it as stopped.
void endRunningChildren(std::chrono::milliseconds grace);

// Starts argv without waiting for it: standard input and output are
// /dev/null, standard error is inherited. The child is reaped in the
// background when it ends, and `ended` (when given) is then told how it
// ended, on the thread that reaped it. Returns its process id.
std::expected<pid_t, SpawnError> launchDetached(const std::vector<std::string>& argv,
                                                std::function<void(const RunResult&)> ended = {});

// A tool that keeps running between requests, for work where starting the
// tool costs as much as the work itself: its standard input and output are
// pipes held by this object, its standard error goes to /dev/null. It runs
// in a process group of its own; destroying the object kills and reaps it.
// One thread at a time talks to it.
class ResidentProcess {
public:
    // `third`, when given, is the tool's descriptor 3 (its standard input,
    // output and error are 0 to 2; it inherits nothing else).
    static std::expected<ResidentProcess, SpawnError> start(const std::vector<std::string>& argv, int third = -1);

    ResidentProcess(ResidentProcess&& other) noexcept;
    ResidentProcess& operator=(ResidentProcess&& other) noexcept;
    ResidentProcess(const ResidentProcess&) = delete;
    ResidentProcess& operator=(const ResidentProcess&) = delete;
    ~ResidentProcess();

    pid_t pid() const { return pid_; }

    enum class Exchange {
        Complete, // `complete` held for what it wrote
        Ended,    // it closed its output (it ended) first
        TimedOut, // the deadline passed first; it is still running
    };
    struct ExchangeResult {
        Exchange state = Exchange::Ended;
        // Every byte of the request reached it; false when it closed its
        // input first (it was gone before it could take the request).
        bool requestTaken = false;
    };
    // Writes the pieces of `request` in order to its standard input while
    // appending what it writes to `output`, until `complete(output)` holds,
    // it closes its output, or `deadline` passes. Output is read as it comes,
    // so a tool that answers before reading everything cannot block on it.
    ExchangeResult exchange(std::initializer_list<std::string_view> request, std::string& output,
                            const std::function<bool(std::string_view)>& complete,
                            std::chrono::steady_clock::time_point deadline);

    // True while it waits for a request: it has not ended and has written
    // nothing since its last exchange. Does not wait.
    bool waiting() const;

    // Closes its standard input, so a tool reading requests until the end of
    // its input leaves, waits up to `grace` for it to end, then kills it.
    // How it ended (output streams are not collected).
    RunResult finish(std::chrono::milliseconds grace);
    // Kills it and its process group at once and reaps it.
    RunResult kill();

private:
    ResidentProcess(pid_t pid, int input, int output, int pidfd) : pid_(pid), input_(input), output_(output), pidfd_(pidfd) {}
    void closeAll();

    pid_t pid_ = -1;
    int input_ = -1, output_ = -1, pidfd_ = -1;
};

} // namespace brevanto::process
