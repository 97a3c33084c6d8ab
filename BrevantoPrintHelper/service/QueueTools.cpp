#include "BrevantoPrintHelper/service/QueueTools.h"

#include "BrevantoPrintHelper/service/IdleExit.h"
#include "platform/process/Process.h"
#include "platform/text/Unicode.h"

namespace brevanto::helper {

ToolResult ProcessQueueTools::run(const std::string& path, const std::vector<std::string>& arguments) {
    IdleExit::Busy busy(idle_);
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
    result.status = r->exited ? r->exitCode : 128 + r->signal;
    if (text::isValidUTF8(r->output)) result.output = text::trimmingWhiteSpace(r->output);
    return result;
}

} // namespace brevanto::helper
