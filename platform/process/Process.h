#pragma once
// Running tools as child processes. Arguments always go to the tool as an
// argument vector, never through a shell, so no text a user or a peer typed
// can turn into a command. Every child is reaped: run() waits for it, and
// launchDetached() hands it to a reaper thread.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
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
    // Keeps only the last this many bytes of standard error (0: all of it),
    // so a tool that floods the stream cannot fill the server's memory.
    std::size_t errorOutputLimit = 0;
};

struct RunResult {
    bool exited = false;   // ended by exit(), so exitCode is meaningful
    int exitCode = -1;
    int signal = 0;        // the signal that ended it, when not exited
    bool timedOut = false; // killed because the time limit passed
    std::string output;        // standard output
    std::string errorOutput;   // standard error

    bool succeeded() const { return exited && exitCode == 0 && !timedOut; }
};

// Runs argv[0] (a path; a bare name is looked up in PATH) with the arguments
// argv[1...] and waits for it, collecting both output streams. Fails only
// when the tool cannot be started at all.
std::expected<RunResult, SpawnError> run(const std::vector<std::string>& argv,
                                         const RunOptions& options = {});

// Starts argv without waiting for it: standard input and output are
// /dev/null, standard error is inherited. The child is reaped in the
// background when it ends. Returns its process id.
std::expected<pid_t, SpawnError> launchDetached(const std::vector<std::string>& argv);

} // namespace brevanto::process
