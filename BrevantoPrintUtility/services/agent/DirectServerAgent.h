#pragma once
// The server agent where no systemd user manager runs: the app starts the
// server itself as a process of its own session (it outlives the app and
// is no child the app has to reap) and finds it again, in this run or the
// next, by the pid the server writes into status.json. An XDG autostart
// entry starts it at the next login; that entry is what "registered" means.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>

#include "BrevantoPrintUtility/services/agent/ServerAgent.h"

namespace brevanto::utility {

class DirectServerAgent final : public ServerAgentBackend {
public:
    struct Options {
        std::filesystem::path serverProgram;
        // userConfigHome()/autostart when empty.
        std::filesystem::path autostartDirectory;
        // status.json of the configuration directory when empty.
        std::filesystem::path statusFile;
        // How long a stopped server may take to end before it is killed.
        std::chrono::milliseconds stopLimit{std::chrono::seconds(10)};
    };

    explicit DirectServerAgent(Options options);

    AgentStatus status() override;
    std::expected<void, AgentError> registerAgent() override;
    std::expected<void, AgentError> unregisterAgent() override;
    std::expected<void, AgentError> restart() override;

    std::filesystem::path autostartPath() const;
    static std::string autostartText(const std::filesystem::path& serverProgram);

    // The running server: the pid of status.json (or of the last server this
    // object started) when that process lives and runs the server program.
    std::optional<pid_t> runningServer();
    // Starts the server detached; its pid.
    std::expected<pid_t, AgentError> startServer();
    // SIGTERM, then SIGKILL after the stop limit; true when none runs any more.
    bool stopServer();

    // Whether `pid` is a live process (no zombie) running a program whose
    // file is named `programName`.
    static bool runsProgram(pid_t pid, const std::filesystem::path& programName);

private:
    Options options_;
    std::mutex mutex_;
    std::optional<pid_t> started_; // under mutex_
};

} // namespace brevanto::utility
