#pragma once
// Runs the system's queue tools, for the helper as root and for the app
// under the user's rights: argument vectors only, never a shell, standard
// output and standard error in one stream. Also the root-only folder a
// temporary PPD is written to.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brevanto::helper {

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
// `tempFolder`. `onStart` and `onEnd` run around each tool run (the helper
// counts them as work that keeps it alive).
class ProcessQueueTools : public QueueTools {
public:
    explicit ProcessQueueTools(std::function<void()> onStart = {}, std::function<void()> onEnd = {},
                               std::string tempFolder = "/tmp")
        : onStart_(std::move(onStart)), onEnd_(std::move(onEnd)), tempFolder_(std::move(tempFolder)) {}
    ToolResult run(const std::string& path, const std::vector<std::string>& arguments) override;

private:
    std::function<void()> onStart_, onEnd_;
    std::string tempFolder_;
};

// A folder only its owner can enter, made fresh (with an unpredictable name)
// for one PPD, and the file in it; both are gone when this ends.
class PrivatePPDFile {
public:
    explicit PrivatePPDFile(const std::string& tempFolder);
    ~PrivatePPDFile();
    PrivatePPDFile(const PrivatePPDFile&) = delete;
    PrivatePPDFile& operator=(const PrivatePPDFile&) = delete;

    // Writes the file; its path, or none with error() set.
    std::optional<std::string> write(const std::string& bytes);
    const std::string& error() const { return error_; }

private:
    std::string folder_, path_, error_;
};

} // namespace brevanto::helper
