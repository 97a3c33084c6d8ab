/*
 * Runs a dbus-daemon and the test's services as direct children of the test process. The
 * constructor writes a bus configuration, starts the daemon and takes the address from the line it
 * prints; that address goes into the environment, which later children, dbus-send among them,
 * inherit through environ. startService then starts a child and polls the bus until the wanted
 * name has an owner. stop ends the services, then the bus, and puts the environment back.
 */
#include "platform/testing/PrivateSessionBus.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brevanto::test {

namespace {

// Starts argv with its standard input and output on the given descriptors
// (-1: /dev/null) and its chatter on standard error thrown away. Returns the
// pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, int in, int out) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // dup2 leaves the copy without close-on-exec, so a pipe made with O_CLOEXEC reaches the child
    // only as descriptor 0 or 1.
    if (in >= 0) posix_spawn_file_actions_adddup2(&fa, in, 0);
    else posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&fa, out, 1);
    else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// The first line the child writes to `fd`, waiting at most `limit`.
std::optional<std::string> readLine(int fd, std::chrono::milliseconds limit) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        // A time-out or an interrupted poll goes round again, and the time left decides whether to
        // give up.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char c;
        // One byte at a time, so that nothing after the newline is taken out of the pipe.
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of file before a newline, as when the child exits early, gives none even if part of
        // a line was read.
        if (n <= 0) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
}

// Whether `name` has an owner on the session bus, asked with dbus-send.
bool nameHasOwner(const std::string& name) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    const pid_t pid = spawn({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                            -1, out[1]);
    // While this process holds the write end too, the loop below would never see end of file.
    close(out[1]);
    std::string reply;
    char buf[256];
    ssize_t n;
    // The pipe is emptied before the child is reaped, so dbus-send cannot hang on a full pipe
    // while it is being waited for.
    while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) reply.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    // A dbus-send that did not start or got an error leaves no such text, which counts as no
    // owner.
    return reply.find("boolean true") != std::string::npos;
}

// Waits until the daemon `pid` owns `name`; false when it ends (then `pid`
// is reaped and becomes -1) or time runs out.
bool waitForName(const std::string& name, pid_t& pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (nameHasOwner(name)) return true;
        // A daemon that has ended will not take the name, so the wait stops early. Setting pid to
        // -1 keeps endChild from signalling an id that may since belong to another process.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        usleep(20000);
    }
    return false;
}

// Sends SIGTERM and looks 100 times, 20 ms apart, so a child has about 2 s to end before SIGKILL.
// The child is reaped and pid becomes -1, which makes a second call do nothing.
void endChild(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace

PrivateSessionBus::PrivateSessionBus() {
    const auto runtime = dir_.path() / "run";
    std::filesystem::create_directories(runtime);
    // The runtime directory is expected to be open to its owner alone (mode 0700), whatever the
    // umask gave it.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    runtimeEnv_.emplace("XDG_RUNTIME_DIR", runtime.string());

    // Only the test's own daemons answer: no activation of installed services.
    const auto config = dir_.path() / "bus.conf";
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before dbus-daemon reads it.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type>\n"
                             "<listen>unix:path="
                          << (dir_.path() / "bus").string()
                          << "</listen>\n"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

    int busOut[2];
    if (pipe2(busOut, O_CLOEXEC) != 0) {
        failure_ = "pipe failed";
        return;
    }
    bus_ = spawn({"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config.string()}, -1, busOut[1]);
    // With this copy closed, a daemon that exits at once shows as end of file in readLine instead
    // of costing the full 10 s.
    close(busOut[1]);
    busOutput_ = busOut[0]; // kept open: a daemon writing to a closed pipe would die
    auto address = bus_ > 0 ? readLine(busOutput_, std::chrono::seconds(10)) : std::nullopt;
    if (!address || address->empty()) {
        failure_ = "dbus-daemon did not start";
        // Ends a daemon that runs but printed no address, and puts XDG_RUNTIME_DIR back now rather
        // than at destruction.
        stop();
        return;
    }
    address_ = *address;
    busEnv_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    running_ = true;
}

bool PrivateSessionBus::startService(const std::vector<std::string>& argv, const std::string& name,
                                     std::string_view input, std::chrono::milliseconds limit) {
    if (!running_) return false;
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    pid_t pid = spawn(argv, in[0], -1);
    close(in[0]);
    if (pid > 0 && !input.empty() && write(in[1], input.data(), input.size()) < 0) {
        // reported below as a service that did not come up
    }
    // Gives the service end of file after `input`, for one that reads its standard input to the
    // end.
    close(in[1]);
    if (pid <= 0) return false;
    // waitForName sets pid to -1 when the service ended by itself; endChild then has nothing to
    // do, and otherwise ends a service that was too slow.
    if (!waitForName(name, pid, limit)) {
        endChild(pid);
        return false;
    }
    services_.push_back(pid);
    return true;
}

void PrivateSessionBus::stop() {
    // The newest service goes first, so one that relies on an earlier one ends before it, and all
    // of them end while the bus is up.
    for (auto it = services_.rbegin(); it != services_.rend(); ++it) endChild(*it);
    services_.clear();
    endChild(bus_);
    // Closed only after the daemon has been reaped, as it may write to this pipe until then.
    if (busOutput_ >= 0) close(busOutput_);
    busOutput_ = -1;
    busEnv_.reset();
    runtimeEnv_.reset();
    running_ = false;
}

PrivateSessionBus::~PrivateSessionBus() { stop(); }

} // namespace brevanto::test
