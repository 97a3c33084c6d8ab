#pragma once
// Writes one inbox job, the file the server's folder watcher prints from:
// "job-<UUID>.json" in the folder "inbox" of the configuration directory,
// compact JSON with the six keys in the record's order. It is a plain write:
// the watcher takes a file only once it has been left alone for 1.5 s.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shared-model/InboxJob.h"

namespace brevanto::utility {

using LineLog = std::function<void(std::string_view)>;

// Standard output, one write per line.
void standardOutputLine(std::string_view line);

// {"file":…,"printer":…,"sender":…,"note":…,"deleteAfter":false,"media":…};
// none when a text is no UTF-8.
std::optional<std::string> inboxJobJSON(const model::InboxJob& job);

// The configuration directory's "inbox".
std::filesystem::path inboxFolder();

// Logs "[bvprint] queued <file> -> <printer or default>" or
// "[bvprint] couldn't write inbox job: <error>"; writes nothing and logs
// nothing when the job cannot be encoded. The written file's path.
std::optional<std::filesystem::path> writeInboxJob(const model::InboxJob& job, const std::filesystem::path& inbox,
                                                   const LineLog& log);

} // namespace brevanto::utility
