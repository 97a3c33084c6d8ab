/*
 * Encodes a print job as JSON and stores it under a new UUID name in the inbox folder, reporting
 * the result through the caller's log. The text is complete before the file is created, so a job
 * that cannot be encoded leaves nothing behind.
 */
#include "BrevantoPrintUtility/services/urls/InboxWriter.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/files/Files.h"
#include "shared-model/UUID.h"

namespace brevanto::utility {

void standardOutputLine(std::string_view line) {
    std::string out(line);
    out += '\n';
    (void)files::writeAll(STDOUT_FILENO, out);
}

std::optional<std::string> inboxJobJSON(const model::InboxJob& job) {
    // The ordered type keeps the keys as they are added; the plain one would sort them and put
    // "deleteAfter" first.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["file"] = job.file;
    object["printer"] = job.printer;
    object["sender"] = job.sender;
    object["note"] = job.note;
    object["deleteAfter"] = job.deleteAfter;
    object["media"] = job.media;
    // dump throws on malformed UTF-8, which can get here because a value that fails to decode is
    // kept raw.
    try {
        return object.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // a text that is no UTF-8
    }
}

std::filesystem::path inboxFolder() { return files::configurationDirectory() / "inbox"; }

std::optional<std::filesystem::path> writeInboxJob(const model::InboxJob& job, const std::filesystem::path& inbox,
                                                   const LineLog& log) {
    (void)files::createDirectories(inbox);
    const auto text = inboxJobJSON(job);
    if (!text) return std::nullopt;
    const std::filesystem::path path = inbox / ("job-" + model::makeUUIDString() + ".json");
    if (auto written = files::createNewFile(path, *text); !written) {
        log("[bvprint] couldn't write inbox job: " + written.error().message);
        return std::nullopt;
    }
    log("[bvprint] queued " + job.file + " -> " + (job.printer.empty() ? std::string("default") : job.printer));
    return path;
}

} // namespace brevanto::utility
