#pragma once
// Runs the system's queue tools for the helper: argument vectors only, never
// a shell, standard output and standard error in one stream, and each run
// counted as work that keeps the helper alive.
#include <string>
#include <vector>

namespace brevanto::helper {

class IdleExit;

struct ToolResult {
    // The exit status; -1 when the tool could not be started; 128 + the
    // signal's number when a signal ended it.
    int status = -1;
    // Both streams as UTF-8 text (empty when not valid UTF-8), trimmed of
    // white space at both ends; the start error when it could not start.
    std::string output;
};

class QueueTools {
public:
    virtual ~QueueTools() = default;
    virtual ToolResult run(const std::string& path, const std::vector<std::string>& arguments) = 0;
};

// The tools as processes, with TMPDIR and the working directory set to
// `tempFolder`.
class ProcessQueueTools : public QueueTools {
public:
    explicit ProcessQueueTools(IdleExit* idle, std::string tempFolder = "/tmp")
        : idle_(idle), tempFolder_(std::move(tempFolder)) {}
    ToolResult run(const std::string& path, const std::vector<std::string>& arguments) override;

private:
    IdleExit* idle_;
    std::string tempFolder_;
};

} // namespace brevanto::helper
