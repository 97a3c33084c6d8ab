/*
 * Runs the print server without a service manager: registering writes an autostart entry and forks
 * the server off, unregistering removes the entry and stops the server. A running server is found
 * through /proc: a pid from the status file, or else the one remembered in started_, counts only
 * while its executable carries the server program's file name. startServer learns through a pipe
 * whether the program really started, and stopServer polls /proc because the server is not a child
 * it could wait for. started_ is shared between calls and guarded by mutex_.
 */
#include "BrevantoPrintUtility/services/agent/DirectServerAgent.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintServer/history/JobHistoryStore.h"
#include "BrevantoPrintServer/history/ServerStatus.h"
#include "platform/files/Files.h"
#include "platform/json/Json.h"

extern char** environ;

namespace brevanto::utility {

using localisation::Translator;

namespace {

// Loops because a pipe may deliver fewer bytes than asked for or be interrupted by a signal. False
// means end of file or an error before `size` bytes came; startServer relies on that to tell a
// successful exec from a failed one.
bool readExactly(int fd, void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Only async-signal-safe calls between fork and exec: the app has threads.
void closeFrom(int first, int keep) {
    // closeFrom(3, 7) closes 3 to 6 and then everything from 8 up. With keep == first the lower
    // range would be empty and end before it begins, which close_range rejects, so it is skipped.
    if (keep >= first) {
        if (keep > first) ::close_range(static_cast<unsigned>(first), static_cast<unsigned>(keep - 1), 0);
        ::close_range(static_cast<unsigned>(keep + 1), ~0U, 0);
    } else {
        ::close_range(static_cast<unsigned>(first), ~0U, 0);
    }
}

} // namespace

DirectServerAgent::DirectServerAgent(Options options) : options_(std::move(options)) {
    if (options_.autostartDirectory.empty()) options_.autostartDirectory = userConfigHome() / "autostart";
    if (options_.statusFile.empty()) options_.statusFile = files::configurationDirectory() / "status.json";
}

std::filesystem::path DirectServerAgent::autostartPath() const {
    return options_.autostartDirectory / (std::string(agentLabel) + ".desktop");
}

// TryExec: once the server's package is removed, the session skips the
// entry rather than failing to start a program that is gone at every login.
std::string DirectServerAgent::autostartText(const std::filesystem::path& serverProgram) {
    // The same path is written twice in different forms: TryExec is a plain string value, while
    // Exec is parsed as a command line and needs quoting as well.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + std::string(model::Edition::displayName) + " server\n"
           "TryExec=" + desktopStringEscaped(serverProgram.string()) + "\n"
           "Exec=" + desktopExecQuoted(serverProgram.string()) + "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

AgentStatus DirectServerAgent::status() {
    // The error_code overload makes an unreadable directory count as notRegistered instead of
    // throwing. Whether a server is running plays no part in the answer.
    std::error_code ec;
    return std::filesystem::is_regular_file(autostartPath(), ec) ? AgentStatus::enabled : AgentStatus::notRegistered;
}

bool DirectServerAgent::runsProgram(pid_t pid, const std::filesystem::path& programName) {
    // The pid may come from a file, and callers pass an accepted one on to kill, where 0 and
    // negative numbers address whole process groups.
    if (pid <= 0) return false;
    std::error_code ec;
    // A zombie or a process of another user has no readable link.
    std::string target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
    if (ec) return false;
    constexpr std::string_view deleted = " (deleted)"; // the program was rebuilt or reinstalled under it
    // The kernel adds this suffix to the link's text. Without the cut, a replaced but still
    // running server would have the file name "BrevantoPrintServer (deleted)" and would not be
    // found.
    if (target.ends_with(deleted)) target.resize(target.size() - deleted.size());
    // Only the file name is compared, so a server started from another folder, such as the build
    // tree, is recognised too.
    return std::filesystem::path(target).filename() == programName;
}

std::optional<pid_t> DirectServerAgent::runningServer() {
    const std::filesystem::path name = options_.serverProgram.filename();
    // The file can outlive the server that wrote it, and its pid may since belong to another
    // process, so runsProgram has to confirm it. A missing, unparsable or outdated file falls
    // through to started_.
    if (auto text = files::readRegularFile(options_.statusFile, server::JobHistoryStore::maxStatusBytes)) {
        if (auto parsed = json::parse(*text)) {
            if (auto status = server::ServerStatus::fromJSON(*parsed); status && runsProgram(status->pid, name))
                return status->pid;
        }
    }
    // Started moments ago: it has not written its first heartbeat yet.
    std::lock_guard lock(mutex_);
    // started_ is not cleared when the server ends; this check is what filters out an old pid.
    if (started_ && runsProgram(*started_, name)) return started_;
    return std::nullopt;
}

std::expected<pid_t, AgentError> DirectServerAgent::startServer() {
    const std::string program = options_.serverProgram.string();
    // Checked first for a precise message. execve can still fail later, and that error comes back
    // through the pipe.
    if (::access(program.c_str(), X_OK) != 0)
        return std::unexpected(AgentError{Translator::tr("The server program %@ cannot be run: %@", program, std::strerror(errno))});

    // Everything the children need is made before the fork.
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    // The pipe carries the server's pid and then, only if execve fails, its errno. Close-on-exec
    // shuts the write end when execve succeeds, so the parent meets end of file in place of the
    // second value.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return std::unexpected(AgentError{Translator::tr("Could not start the server: %@", std::strerror(errno))});

    const pid_t middle = ::fork();
    if (middle < 0) {
        // Saved because the close calls below may overwrite errno.
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return std::unexpected(AgentError{Translator::tr("Could not start the server: %@", std::strerror(error))});
    }
    if (middle == 0) {
        // A session of its own, and a second fork so that the server is
        // nobody's child here: it is reaped by the system when it ends.
        ::close(report[0]);
        ::setsid();
        const pid_t server = ::fork();
        // The middle process leaves by _exit so that the app's exit handlers and buffered output
        // do not run a second time. If the second fork failed, no pid was written and the parent
        // reports a failed start-up.
        if (server != 0) ::_exit(server < 0 ? 1 : 0);
        // The server outlives the app, so it should not hold on to the app's terminal or pipes.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // Keeps only the report pipe, which the steps below still write to; the extra /dev/null
        // descriptor goes as well.
        closeFrom(3, report[1]);
        // A blocked signal stays blocked across execve. If the forking thread had SIGTERM blocked,
        // the server would inherit that and stopServer's request would not reach it.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // The app knows only the middle process's pid, so the server sends its own; execve does
        // not change it.
        const pid_t self = ::getpid();
        (void)!::write(report[1], &self, sizeof self);
        ::execve(argv[0], argv.data(), environ);
        // Reached only when execve failed, since on success it does not return.
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    // Reaps the middle process, which exits right after its fork, so the wait is short.
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t server = -1;
    int execError = 0;
    // The app's copy of the write end is closed by now. If it were still open, the second read
    // would never meet end of file and would block after a successful start.
    const bool gotPid = readExactly(report[0], &server, sizeof server);
    const bool failed = gotPid && readExactly(report[0], &execError, sizeof execError);
    ::close(report[0]);
    if (!gotPid) return std::unexpected(AgentError{Translator::tr("Could not start the server: the start-up process failed")});
    if (failed)
        return std::unexpected(AgentError{Translator::tr("Could not start the server %@: %@", program, std::strerror(execError))});
    std::lock_guard lock(mutex_);
    started_ = server;
    return server;
}

bool DirectServerAgent::stopServer() {
    const auto pid = runningServer();
    // Nothing to stop counts as success, so restart also works when no server is running.
    if (!pid) return true;
    const std::filesystem::path name = options_.serverProgram.filename();
    ::kill(*pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + options_.stopLimit;
    // Checking the program name as well as the pid ends the loop even if the pid passes to a
    // different program.
    while (runsProgram(*pid, name)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(*pid, SIGKILL);
            // Gives SIGKILL a moment to take effect. If the process is still there the result is
            // false, and restart then does not start a second server beside it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return !runsProgram(*pid, name);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::expected<void, AgentError> DirectServerAgent::registerAgent() {
    const std::string program = options_.serverProgram.string();
    // desktopExecQuoted leaves a newline as it is, which would cut the Exec line in two.
    if (program.find('\n') != std::string::npos)
        return std::unexpected(AgentError{Translator::tr("The server program's path holds a line break: %@", program)});
    // Tested before anything is written, so a program that cannot run leaves no new autostart
    // entry behind.
    if (::access(program.c_str(), X_OK) != 0)
        return std::unexpected(AgentError{Translator::tr("The server program %@ cannot be run: %@", program, std::strerror(errno))});
    if (auto made = files::createDirectories(options_.autostartDirectory, 0755); !made)
        return std::unexpected(AgentError{made.error().message});
    if (auto written = files::atomicWrite(autostartPath(), autostartText(options_.serverProgram), 0644); !written)
        return std::unexpected(AgentError{written.error().message});
    // A server that already runs is kept, not restarted. If the start below fails, the entry stays
    // and status() still answers enabled.
    if (runningServer()) return {};
    if (auto started = startServer(); !started) return std::unexpected(started.error());
    return {};
}

std::expected<void, AgentError> DirectServerAgent::unregisterAgent() {
    std::error_code ec;
    // Comes before the stop, so that a server refusing to end does not keep the entry in place. An
    // entry that is already gone is no error.
    std::filesystem::remove(autostartPath(), ec);
    if (!stopServer()) return std::unexpected(AgentError{Translator::tr("The running server did not stop")});
    return {};
}

std::expected<void, AgentError> DirectServerAgent::restart() {
    // The autostart entry is left alone; only the process is replaced.
    if (!stopServer()) return std::unexpected(AgentError{Translator::tr("The running server did not stop")});
    if (auto started = startServer(); !started) return std::unexpected(started.error());
    return {};
}

} // namespace brevanto::utility
