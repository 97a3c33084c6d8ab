#pragma once
// The print server as a login agent of the user. Two ways to keep it
// running stand behind one interface: a systemd user unit where the user has
// a systemd manager, and where none runs (containers, minimal sessions) the
// app starts the server itself, detached in a session of its own, with an
// XDG autostart entry for the next login.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "shared-model/Edition.h"

namespace brevanto::utility {

// The numbers are those the log lines and messages show.
enum class AgentStatus : int {
    notRegistered = 0,
    enabled = 1,
    requiresApproval = 2, // never on Linux; kept so the approval message has its case
    notFound = 3,         // no service manager to register with
};

struct AgentError {
    std::string description;
};

class ServerAgentBackend {
public:
    virtual ~ServerAgentBackend() = default;
    virtual AgentStatus status() = 0;
    // Makes the agent start at login and starts it now.
    virtual std::expected<void, AgentError> registerAgent() = 0;
    // The reverse: no start at login, the running server stopped.
    virtual std::expected<void, AgentError> unregisterAgent() = 0;
    // Stops the running server, if any, and starts it again.
    virtual std::expected<void, AgentError> restart() = 0;
};

inline constexpr std::string_view agentLabel = model::Edition::serverIdentifier;
// "com.brevanto.print.server.colour.service"
std::string agentUnitName();

// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path userConfigHome();

// The server program: $BREVANTO_SERVER_PROGRAM when set, else
// BrevantoPrintServer beside this executable, else where the build tree puts
// it relative to the app's folder; the first that exists (the sibling path
// when none does, so that the failure names it).
std::filesystem::path serverProgramPath();

// The systemd backend when `systemctl --user` reaches a user manager, else
// the direct one.
std::shared_ptr<ServerAgentBackend> makeServerAgentBackend(const std::filesystem::path& serverProgram);

// Quoting for the two file formats that carry the program's path.
// systemd: one double-quoted word, with "\" and "\"" escaped and the
// specifier and variable signs doubled ("%%", "$$").
std::string systemdQuoted(std::string_view word);
// Desktop entries: one double-quoted argument with "\"", "`", "$" and "\"
// escaped, then the string-value escaping of "\" again, and "%" doubled.
std::string desktopExecQuoted(std::string_view word);
// Desktop entries' plain string values (TryExec): "\", newline, tab and
// carriage return escaped, nothing quoted.
std::string desktopStringEscaped(std::string_view value);

} // namespace brevanto::utility
