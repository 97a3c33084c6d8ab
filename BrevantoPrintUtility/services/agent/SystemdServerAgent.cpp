/*
 * Keeps the server as a systemd user unit by writing the unit file and running systemctl --user.
 * Registering writes the file, reloads the manager and then enables and starts the unit;
 * unregistering disables it first and removes the file afterwards. The changing commands go
 * through the systemctl method, which turns a failed run into an AgentError, while status and
 * userManagerAnswers read the process result themselves. The registration state is not cached:
 * status asks systemctl on every call.
 */
#include "BrevantoPrintUtility/services/agent/SystemdServerAgent.h"

#include <chrono>
#include <system_error>

#include "BrevantoLocalisation/Translator.h"
#include "platform/files/Files.h"
#include "platform/process/Process.h"

namespace brevanto::utility {

namespace {

// Applies to each systemctl run, not to a whole operation: registerAgent makes two runs and may
// therefore wait about a minute.
constexpr std::chrono::seconds systemctlLimit{30};

// systemctl ends its answer with a newline; left in place, "enabled\n" would not equal "enabled"
// in status().
std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == '\n' || s.front() == ' ')) s.remove_prefix(1);
    return std::string(s);
}

process::RunOptions runOptions() {
    process::RunOptions options;
    options.timeLimit = systemctlLimit;
    options.errorOutputLimit = 4096;
    return options;
}

} // namespace

SystemdServerAgent::SystemdServerAgent(Options options) : options_(std::move(options)) {
    if (options_.unitDirectory.empty()) options_.unitDirectory = userConfigHome() / "systemd/user";
}

std::filesystem::path SystemdServerAgent::unitPath() const { return options_.unitDirectory / agentUnitName(); }

// The condition: once the server's package is removed, the unit is skipped
// at login rather than failing to start a program that is gone. A condition
// takes the path as it is, with only the specifier sign doubled.
std::string SystemdServerAgent::unitText(const std::filesystem::path& serverProgram) {
    // A path such as /opt/50%/server is written as /opt/50%%/server, which systemd reads back as a
    // single percent sign.
    std::string condition;
    for (char c : serverProgram.string()) {
        if (c == '%') condition += '%';
        condition += c;
    }
    // Restart=on-failure brings a crashed server back but leaves one that ended normally, or was
    // stopped through systemctl, alone. The WantedBy line is what "enable" uses to hook the unit
    // into the login session.
    return "[Unit]\n"
           "Description=" + std::string(model::Edition::displayName) + " server\n"
           "ConditionFileIsExecutable=" + condition + "\n"
           "\n"
           "[Service]\n"
           "ExecStart=" + systemdQuoted(serverProgram.string()) + "\n"
           "Restart=on-failure\n"
           "\n"
           "[Install]\n"
           "WantedBy=default.target\n";
}

// show-environment changes nothing but needs a reply from the manager, so it fails when systemctl
// is installed and no user manager runs.
bool SystemdServerAgent::userManagerAnswers(const std::string& systemctl) {
    const auto result = process::run({systemctl, "--user", "show-environment"}, runOptions());
    return result && result->succeeded();
}

std::expected<std::string, AgentError> SystemdServerAgent::systemctl(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{options_.systemctl, "--user"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string command = "systemctl --user";
    for (const auto& a : arguments) command += " " + a;
    const auto result = process::run(argv, runOptions());
    if (!result) return std::unexpected(AgentError{result.error().message});
    if (!result->succeeded()) {
        std::string said = trimmed(result->errorOutput);
        // Used when systemctl printed no error, giving for instance "systemctl --user
        // daemon-reload: exit status 1".
        if (said.empty()) said = result->timedOut ? "timed out" : "exit status " + std::to_string(result->exitCode);
        return std::unexpected(AgentError{command + ": " + said});
    }
    return result->output;
}

AgentStatus SystemdServerAgent::status() {
    const auto result = process::run({options_.systemctl, "--user", "is-enabled", agentUnitName()}, runOptions());
    if (!result) return AgentStatus::notFound; // no systemctl at all
    const std::string answer = trimmed(result->output);
    // Both conditions are needed, since is-enabled also succeeds for other states such as
    // "static".
    if (result->succeeded() && answer == "enabled") return AgentStatus::enabled;
    // is-enabled fails for a disabled unit as well as for an unreachable manager; the second query
    // tells the two apart.
    return userManagerAnswers(options_.systemctl) ? AgentStatus::notRegistered : AgentStatus::notFound;
}

std::expected<void, AgentError> SystemdServerAgent::registerAgent() {
    const std::string program = options_.serverProgram.string();
    // A newline would end the ExecStart line early and turn the rest of the path into a line of
    // its own in the unit file.
    if (program.find('\n') != std::string::npos)
        return std::unexpected(AgentError{localisation::Translator::tr("The server program's path holds a line break: %@", program)});
    if (auto made = files::createDirectories(options_.unitDirectory, 0755); !made)
        return std::unexpected(AgentError{made.error().message});
    if (auto written = files::atomicWrite(unitPath(), unitText(options_.serverProgram), 0644); !written)
        return std::unexpected(AgentError{written.error().message});
    // Must come between writing and enabling, because a manager that had already loaded the unit
    // would otherwise start it from the old text.
    if (auto reloaded = systemctl({"daemon-reload"}); !reloaded) return std::unexpected(reloaded.error());
    // --now starts the unit if it is not active; a server already running under it is not
    // restarted. If this step fails, the unit file stays on disk.
    if (auto enabled = systemctl({"enable", "--now", agentUnitName()}); !enabled) return std::unexpected(enabled.error());
    return {};
}

std::expected<void, AgentError> SystemdServerAgent::unregisterAgent() {
    // Runs while the unit file still exists, since systemctl reads its install section to find the
    // links to remove. The result is kept until the end, so that a failure does not prevent the
    // clean-up.
    auto disabled = systemctl({"disable", "--now", agentUnitName()});
    std::error_code ec;
    std::filesystem::remove(unitPath(), ec);
    (void)systemctl({"daemon-reload"});
    if (!disabled) return std::unexpected(disabled.error());
    return {};
}

std::expected<void, AgentError> SystemdServerAgent::restart() {
    // Also starts a unit that is stopped. The unit file is not rewritten, so a changed program
    // path takes effect only through registerAgent.
    if (auto restarted = systemctl({"restart", agentUnitName()}); !restarted) return std::unexpected(restarted.error());
    return {};
}

} // namespace brevanto::utility
