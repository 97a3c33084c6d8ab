#pragma once
// The server agent as a systemd user unit, driven with `systemctl --user`.
// Registering writes the unit into the user's unit folder and enables and
// starts it; the status is what `is-enabled` answers, and "not found" when
// there is no systemctl or no user manager to talk to.
#include <filesystem>
#include <string>
#include <vector>

#include "BrevantoPrintUtility/services/agent/ServerAgent.h"

namespace brevanto::utility {

class SystemdServerAgent final : public ServerAgentBackend {
public:
    struct Options {
        std::filesystem::path serverProgram;
        // Looked up in PATH when it is a bare name.
        std::string systemctl = "systemctl";
        // userConfigHome()/systemd/user when empty.
        std::filesystem::path unitDirectory;
    };

    explicit SystemdServerAgent(Options options);

    AgentStatus status() override;
    std::expected<void, AgentError> registerAgent() override;
    std::expected<void, AgentError> unregisterAgent() override;
    std::expected<void, AgentError> restart() override;

    std::filesystem::path unitPath() const;
    static std::string unitText(const std::filesystem::path& serverProgram);
    // Whether `systemctl --user` reaches a running user manager.
    static bool userManagerAnswers(const std::string& systemctl);

private:
    // systemctl --user <arguments>; the error names the command and what it said.
    std::expected<std::string, AgentError> systemctl(const std::vector<std::string>& arguments) const;

    Options options_;
};

} // namespace brevanto::utility
