/*
 * Locates the server program, chooses the backend that will run it and quotes its path for the
 * files the backends write. The backend is chosen once, when makeServerAgentBackend is called, and
 * receives the program path through its options. The quoting functions each serve one syntax and
 * cannot be swapped for one another.
 */
#include "BrevantoPrintUtility/services/agent/ServerAgent.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

#include "BrevantoPrintUtility/services/agent/DirectServerAgent.h"
#include "BrevantoPrintUtility/services/agent/SystemdServerAgent.h"
#include "platform/files/Files.h"

namespace brevanto::utility {

std::string agentUnitName() { return std::string(agentLabel) + ".service"; }

std::filesystem::path userConfigHome() {
    // An empty or relative value is ignored, as the XDG base directory specification asks.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return config;
    return files::homeDirectory() / ".config";
}

namespace {

std::filesystem::path executableFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

bool isExecutable(const std::filesystem::path& p) { return !p.empty() && ::access(p.c_str(), X_OK) == 0; }

} // namespace

std::filesystem::path serverProgramPath() {
    // The override is returned unchecked; a wrong path shows up only when a backend tries to use
    // it.
    if (const char* env = std::getenv("BREVANTO_SERVER_PROGRAM"); env && *env) return env;
    const std::filesystem::path folder = executableFolder();
    const std::filesystem::path sibling = folder / "BrevantoPrintServer";
    if (isExecutable(sibling)) return sibling;
    // build/BrevantoPrintUtility/<area>/ beside build/BrevantoPrintServer/main/
    const std::filesystem::path built = folder.parent_path().parent_path() / "BrevantoPrintServer/main/BrevantoPrintServer";
    if (isExecutable(built)) return built;
    return sibling;
}

std::shared_ptr<ServerAgentBackend> makeServerAgentBackend(const std::filesystem::path& serverProgram) {
    SystemdServerAgent::Options systemd;
    systemd.serverProgram = serverProgram;
    // This runs systemctl and waits for it, so the call can take as long as that command's time
    // limit.
    if (SystemdServerAgent::userManagerAnswers(systemd.systemctl)) return std::make_shared<SystemdServerAgent>(systemd);
    DirectServerAgent::Options direct;
    direct.serverProgram = serverProgram;
    return std::make_shared<DirectServerAgent>(direct);
}

// For example, /opt/a$b% becomes "/opt/a$$b%%", quotes included.
std::string systemdQuoted(std::string_view word) {
    std::string out = "\"";
    for (char c : word) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '%': out += "%%"; break;
        case '$': out += "$$"; break;
        default: out.push_back(c);
        }
    }
    return out + "\"";
}

// A percent sign passes unchanged, because field codes such as %f exist only in Exec.
std::string desktopStringEscaped(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// The two passes mirror the reader, which undoes the string escaping first and the quoting second.
// A $ becomes \$ and then \\$; a single backslash ends up as four.
std::string desktopExecQuoted(std::string_view word) {
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted += "\"";
    std::string out;
    for (char c : quoted) {
        // Has to run over the finished quoted text, so that the backslashes added by the first
        // pass are doubled too.
        if (c == '\\') out += "\\\\";
        else if (c == '%') out += "%%";
        else out.push_back(c);
    }
    return out;
}

} // namespace brevanto::utility
