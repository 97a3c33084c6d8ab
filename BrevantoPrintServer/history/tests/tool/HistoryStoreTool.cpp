// The configuration app's side of the shared files, for the two-process tests:
//   server_history_tool <directory> app <iterations>
// clears finished jobs and posts a "retry" marker per iteration, and after
// each step reads history.json and status.json raw: a file that is present
// must always decode whole. Exit status 0 when every read was whole, 2 when a
// torn or undecodable file was seen, 64 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "platform/files/Files.h"
#include "platform/json/Json.h"

using namespace brevanto;
using brevanto::server::JobHistoryStore;

namespace {

// False when the file is present but not a complete, decodable document.
template <class Decode>
bool wholeOrMissing(const std::filesystem::path& path, Decode decode) {
    auto bytes = files::readFile(path);
    if (!bytes) return true;
    auto parsed = json::parse(*bytes);
    if (!parsed || !decode(*parsed)) {
        std::fprintf(stderr, "undecodable %s (%zu bytes)\n", path.c_str(), bytes->size());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[2]) != "app") {
        std::fprintf(stderr, "usage: %s <directory> app <iterations>\n", argv[0]);
        return 64;
    }
    JobHistoryStore store(argv[1]);
    int iterations = std::atoi(argv[3]);
    auto historyWhole = [](const json::Json& v) {
        return json::decodeArray<server::JobRecord>(v, [](const json::Json& e) {
                   return server::JobRecord::fromJSON(e);
               }).has_value();
    };
    auto statusWhole = [](const json::Json& v) { return server::ServerStatus::fromJSON(v).has_value(); };
    for (int i = 0; i < iterations; ++i) {
        store.clearFinished();
        store.postCommand(JobHistoryStore::Command::retry, "job-" + std::to_string(i));
        if (!wholeOrMissing(store.historyPath(), historyWhole)) return 2;
        if (!wholeOrMissing(store.statusPath(), statusWhole)) return 2;
    }
    std::printf("posted %d\n", iterations);
    return 0;
}
