/*
 * Starts other programs and talks to them through pipes. run() feeds one its input, collects its
 * output and waits under a time limit; launchDetached() leaves the waiting to a thread;
 * ResidentProcess keeps a child alive for repeated exchanges. They share spawn(), which gives a
 * child its own process group, so that a signal to the negative pid reaches what the child started
 * too. Children waited for by run() are also listed in one process-wide record, through which
 * endRunningChildren() shortens their waits when the process stops.
 */
#include "platform/process/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <linux/close_range.h>
#include <mutex>
#include <optional>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace brevanto::process {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Sole owner of a descriptor, closed on destruction; -1 means none. It can be moved but not
// copied, since two owners would close the same number twice, the second time perhaps after it had
// been reused.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        // The check for self-assignment comes first because reset() would close the very
        // descriptor about to be taken over.
        if (this != &o) { reset(); fd = o.fd; o.fd = -1; }
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// The code is an errno value, taken from errno or returned by posix_spawn.
SpawnError spawnError(const std::string& tool, int code) {
    return SpawnError{code, "Couldn't start " + tool + ": " + std::strerror(code)};
}

// The inherited variables without those that extra sets, followed by extra. Names are compared up
// to the '=', so an extra "LANG=C" drops an inherited "LANG=de_DE" but leaves "LANGUAGE=de" alone.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        std::string_view name = entry.substr(0, eq);
        bool overridden = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
            return std::string_view(x).substr(0, x.find('=')) == name;
        });
        if (!overridden) env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Starts the child with the three given descriptors as its standard streams,
// in a process group of its own (so a time limit can end the tool's own
// children too), with default signal handling and no inherited descriptors.
std::expected<pid_t, SpawnError> forkEndingWithParent(const std::string& tool, char* const* args, char** envp,
                                                      int in, int out, int err, const char* cwd);

std::expected<pid_t, SpawnError> spawn(const std::vector<std::string>& argv, int in, int out, int err,
                                       const std::optional<std::filesystem::path>& cwd,
                                       const std::vector<std::string>* extraEnv, bool endWithParent = false,
                                       int third = -1) {
    // Refused here because the code below reads argv[0], both to choose the lookup and to name the
    // tool in errors.
    if (argv.empty() || argv[0].empty()) return std::unexpected(SpawnError{EINVAL, "No tool to start"});

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order they are added. The copies to 0, 1 and 2 have to
    // come before the closing of the higher numbers, which takes the originals away.
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    if (third >= 0) posix_spawn_file_actions_adddup2(&actions, third, 3);
    // Closes from the first number not handed over: 4 when a third descriptor was placed at 3,
    // otherwise 3.
    posix_spawn_file_actions_addclosefrom_np(&actions, third >= 0 ? 4 : 3);
    // Happens before the program is executed, so a relative argv[0] that contains a slash is
    // looked up from the new directory.
    if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd->c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    // Ignored signals stay ignored across exec, so they are set back to default for the tool.
    // SIGKILL and SIGSTOP are left out because their handling can't be changed.
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 stands for a new group whose id is the child's own pid, which is what makes
    // kill(-pid) work elsewhere.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    // These pointers borrow from argv, which has to stay unchanged until the child has started;
    // exec needs the null at the end.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::vector<std::string> envStore;
    std::vector<char*> envp;
    char** envArg = environ;
    if (extraEnv && !extraEnv->empty()) {
        // envStore owns the strings that envp points into. The pointers are taken after it is
        // complete, since growing the vector would move the strings.
        envStore = mergedEnvironment(*extraEnv);
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        envArg = envp.data();
    }

    // The fork path does the same setup by hand in the child and has no use for the actions or
    // attributes. The argument and environment arrays are ready by now, because the child must not
    // allocate between fork and exec.
    if (endWithParent) {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        return forkEndingWithParent(argv[0], args.data(), envArg, in, out, err, cwd ? cwd->c_str() : nullptr);
    }
    pid_t pid = -1;
    // A name without a slash is searched for in this process's PATH; with one it is taken as a
    // path.
    bool bare = argv[0].find('/') == std::string::npos;
    int rc = bare ? posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), envArg)
                  : posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), envArg);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself rather than setting errno.
    if (rc != 0) return std::unexpected(spawnError(argv[0], rc));
    return pid;
}

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the
// whole server. The signal is blocked on this thread while the run lasts and
// a pending one is consumed before the mask is restored.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        // The earlier mask is kept so that the destructor can restore exactly that. With the
        // signal blocked, a write to a closed pipe simply fails with EPIPE.
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SigpipeGuard() {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        // If the caller already had SIGPIPE blocked, a pending one may be the caller's own, so it
        // is left in place.
        if (sigismember(&pending, SIGPIPE) && !sigismember(&old_, SIGPIPE)) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGPIPE);
            timespec zero{0, 0};
            // The zero timeout makes this take what is pending and return at once when nothing is
            // left. Restoring the mask first would deliver the signal.
            while (sigtimedwait(&set, nullptr, &zero) == SIGPIPE) {}
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t old_;
};

// Turns a waitpid status into result fields. A tool that returns 3 gives exited with exitCode 3;
// one ended by SIGKILL gives signal 9 and leaves exited as it was.
void fillStatus(RunResult& r, int status) {
    if (WIFEXITED(status)) {
        r.exited = true;
        r.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
}

// A descriptor that poll() reports as readable once the process has ended. It is -1 where the
// kernel lacks the call, and the waits then look again at short intervals.
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// The time left for poll(), between 0 and one hour. A past deadline must give 0, as poll() takes a
// negative timeout as no limit. The cap keeps the value within an int, and callers loop, so a
// two-hour limit just takes more than one wait. Less than a millisecond left counts as 0.
int remainingMillis(SteadyClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000 * 60 * 60));
}

// The children run() waits for, and the process's stop: once it is asked
// for, every wait ends by its deadline. The pipe wakes the waits: its read
// end turns readable for good when the stop comes.
struct Children {
    std::mutex mutex;
    std::vector<pid_t> running;                    // guarded by mutex
    std::optional<SteadyClock::time_point> stopAt; // guarded by mutex
    int wake[2] = {-1, -1};

    Children() {
        // Without the pipe the waits still work, but notice a stop only when something else wakes
        // them.
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    }
};

Children& children() {
    static Children* all = new Children; // used until the very end of the process
    return *all;
}

// Registers a started child; the stop deadline when the process is stopping.
std::optional<SteadyClock::time_point> enterRunning(pid_t pid) {
    Children& c = children();
    // Registering and looking at stopAt happen under one lock, so a child started during a stop is
    // not missed: either endRunningChildren() finds it in the list, or stopAt is already set and
    // it gets its SIGTERM here.
    std::lock_guard lock(c.mutex);
    c.running.push_back(pid);
    if (c.stopAt) ::kill(-pid, SIGTERM);
    return c.stopAt;
}

void leaveRunning(pid_t pid) {
    Children& c = children();
    std::lock_guard lock(c.mutex);
    std::erase(c.running, pid);
}

std::optional<SteadyClock::time_point> stopDeadline() {
    Children& c = children();
    std::lock_guard lock(c.mutex);
    return c.stopAt;
}

// fork and exec with the parent-death signal set in between, which
// posix_spawn cannot do. Between fork and exec the child calls only
// async-signal-safe functions on what was prepared before.
std::expected<pid_t, SpawnError> forkEndingWithParent(const std::string& tool, char* const* args, char** envp,
                                                      int in, int out, int err, const char* cwd) {
    // Carries the child's errno back when the start fails. Both ends close at exec, so a
    // successful start shows up in the parent as end of file with no bytes.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(spawnError(tool, errno));
    // Taken before the fork so that the child can tell whether its parent is still the same
    // process.
    const pid_t parent = ::getpid();
    const bool bare = tool.find('/') == std::string::npos;
    const pid_t pid = ::fork();
    if (pid < 0) {
        // Saved first, because the close calls may change errno.
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return std::unexpected(spawnError(tool, e));
    }
    if (pid == 0) {
        int failure = 0;
        ::setpgid(0, 0);
        // If the parent died before prctl took effect, the death signal would not come any more;
        // the changed parent pid reveals that. Linux ties the signal to the thread that forked,
        // and run() keeps that thread until the child is reaped.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &byDefault, nullptr);
        // The child inherits the forking thread's mask, in which run() has SIGPIPE blocked, and
        // exec would pass it on to the tool. Handlers are reset before this, so that no signal let
        // through here runs one of the parent's.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // The copies made by dup2 lack the close-on-exec flag, so 0, 1 and 2 survive exec while
        // the originals do not.
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) failure = errno;
        if (!failure && cwd && ::chdir(cwd) != 0) failure = errno;
        if (!failure) {
            // Everything else closes at exec, the report pipe included.
            ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
            if (bare) ::execvpe(tool.c_str(), args, envp);
            else ::execve(tool.c_str(), args, envp);
            // Reached only when exec failed, as a successful one does not return.
            failure = errno;
        }
        (void)!::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(report[1]);
    int failure = 0;
    ssize_t n;
    // Blocks until the child has executed the tool or reported. The parent's own write end had to
    // be closed first, or end of file would not come.
    while ((n = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    // A whole int means the start failed. No bytes means exec worked or the child left early with
    // 127, which then appears as the exit code of the run.
    if (n == static_cast<ssize_t>(sizeof failure)) {
        int status = 0;
        // The failed child is reaped here, since the caller gets no pid to wait for.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return std::unexpected(spawnError(tool, failure));
    }
    return pid;
}

} // namespace

// Asks the listed children to end and returns without waiting for them. Their run() calls do the
// waiting and kill what is left at the deadline. The first call sets that deadline; later ones
// change nothing, whatever their grace.
void endRunningChildren(std::chrono::milliseconds grace) {
    Children& c = children();
    std::lock_guard lock(c.mutex);
    if (c.stopAt) return;
    c.stopAt = SteadyClock::now() + grace;
    for (pid_t pid : c.running) ::kill(-pid, SIGTERM);
    // One byte is enough: nothing reads it, so the read end stays readable for waits that start
    // later too.
    if (c.wake[1] >= 0) (void)!::write(c.wake[1], "x", 1);
}

// Handles input, output, errors and exit in one poll loop, because handling them in turn could
// leave both sides stuck on full pipes. A tool that can't be started is an error; one that fails,
// is stopped or runs out of time still gives a RunResult.
std::expected<RunResult, SpawnError> run(const std::vector<std::string>& argv, const RunOptions& options) {
    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0) return std::unexpected(spawnError(argv.empty() ? "" : argv[0], errno));
    // Wrapped as soon as the pipe exists, so that a later early return closes it.
    Fd inRead(inPipe[0]), inWrite(inPipe[1]);
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return std::unexpected(spawnError(argv.empty() ? "" : argv[0], errno));
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return std::unexpected(spawnError(argv.empty() ? "" : argv[0], errno));
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);

    if (options.discardOutput) {
        // With no read end the loop below has no output to wait for, and the child writes to
        // /dev/null. Error output is still collected, even if merging was asked for.
        outRead.reset();
        outWrite = Fd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (outWrite.fd < 0) return std::unexpected(spawnError(argv.empty() ? "" : argv[0], errno));
    }

    // The child gets the output pipe as its stderr, so nothing will arrive on this one.
    if (options.mergeErrorIntoOutput && !options.discardOutput) errRead.reset();

    SigpipeGuard sigpipe;
    const int errTarget = options.mergeErrorIntoOutput && !options.discardOutput ? outWrite.fd : errWrite.fd;
    auto started = spawn(argv, inRead.fd, outWrite.fd, errTarget, options.workingDirectory, &options.environment,
                         options.endWithParent);
    if (!started) return std::unexpected(started.error());
    pid_t pid = *started;
    // The parent has to drop its copies of the child's ends. While it held outWrite, outRead would
    // not reach end of file, and while it held inRead, writing to a child that is gone would not
    // fail.
    inRead.reset();
    outWrite.reset();
    errWrite.reset();

    const auto limitDeadline = SteadyClock::now() + options.timeLimit;
    std::optional<SteadyClock::time_point> stopAt = enterRunning(pid);
    // Takes the child off the shared list whichever way the function returns.
    struct Leave {
        pid_t pid;
        ~Leave() { leaveRunning(pid); }
    } leave{pid};
    auto deadline = stopAt ? std::min(limitDeadline, *stopAt) : limitDeadline;
    const int wake = children().wake[0];
    // Non-blocking on our ends, so that drain() can read until nothing is left and a large input
    // can't hold up the reading. The two ends of a pipe have separate flags, so the child's ends
    // still block as tools expect.
    for (int fd : {inWrite.fd, outRead.fd, errRead.fd})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    RunResult result;
    std::size_t written = 0;
    // With no input the pipe closes at once, and a tool that reads its stdin sees the end instead
    // of waiting.
    if (options.input.empty()) inWrite.reset();
    Fd pidfd(openPidfd(pid));
    bool reaped = false;
    int status = 0;

    // Reads what is there now and closes the descriptor at end of file or on a real error. A
    // nonzero limit keeps the last bytes: with a limit of 10, 8 held and 6 read make 14, and the
    // first 4 go.
    auto drain = [](Fd& fd, std::string& into, std::size_t limit = 0) {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd.fd, buf, sizeof buf);
            if (n > 0) {
                into.append(buf, static_cast<std::size_t>(n));
                if (limit && into.size() > limit) into.erase(0, into.size() - limit);
                continue;
            }
            if (n == 0) { fd.reset(); return; }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) fd.reset();
            return;
        }
    };

    while (!reaped) {
        // Looked at on each pass until a stop is seen; the earlier of the two deadlines then
        // counts.
        if (!stopAt && (stopAt = stopDeadline())) deadline = std::min(deadline, *stopAt);
        // The exit is asked for once the three streams are closed, so output written just before
        // the end is not lost. A process the tool leaves behind with the output open therefore
        // keeps the run going until it closes it or the deadline comes.
        if (outRead.fd < 0 && errRead.fd < 0 && inWrite.fd < 0) {
            // Streams are done; only the exit is left to wait for.
            pid_t w = ::waitpid(pid, &status, WNOHANG);
            if (w == pid) { reaped = true; break; }
        }
        int left = remainingMillis(deadline);
        if (left == 0) break;

        pollfd fds[5];
        int n = 0;
        // Positions in fds, or -1 for what is not waited on in this pass.
        int iIn = -1, iOut = -1, iErr = -1, iPid = -1, iWake = -1;
        if (inWrite.fd >= 0) { iIn = n; fds[n++] = {inWrite.fd, POLLOUT, 0}; }
        if (outRead.fd >= 0) { iOut = n; fds[n++] = {outRead.fd, POLLIN, 0}; }
        if (errRead.fd >= 0) { iErr = n; fds[n++] = {errRead.fd, POLLIN, 0}; }
        // Worked out before the next entries are added, because it refers to the streams alone.
        // The process itself is waited on only after they are done.
        bool streamsDone = n == 0;
        if (streamsDone && pidfd.fd >= 0) { iPid = n; fds[n++] = {pidfd.fd, POLLIN, 0}; }
        // Until the stop comes: then the deadline is the stop's.
        if (!stopAt && wake >= 0 && n > 0) { iWake = n; fds[n++] = {wake, POLLIN, 0}; }
        if (n == 0) {
            // No pidfd on this kernel: look again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 10)));
            continue;
        }
        int rc = ::poll(fds, static_cast<nfds_t>(n), left);
        if (rc < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (iIn >= 0 && fds[iIn].revents) {
            // The child no longer reads its input. The rest is dropped, but its output is still
            // collected.
            if (fds[iIn].revents & (POLLERR | POLLHUP)) {
                inWrite.reset();
            } else {
                // The pipe may take just part of the input; written remembers where the next pass
                // goes on.
                ssize_t w = ::write(inWrite.fd, options.input.data() + written, options.input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                else if (w < 0 && errno != EAGAIN && errno != EINTR) inWrite.reset();
                // Closing the pipe is what tells the tool that its input is complete.
                if (written == options.input.size()) inWrite.reset();
            }
        }
        if (iOut >= 0 && fds[iOut].revents) drain(outRead, result.output);
        if (iErr >= 0 && fds[iErr].revents) drain(errRead, result.errorOutput, options.errorOutputLimit);
        (void)iPid;
        (void)iWake; // it only wakes the wait
    }

    // The loop ended without the exit, usually because the deadline passed. With a limit of 60 s,
    // a stop after 10 s and a grace of 5 s, this is reached at 15 s and counts as stopped, not
    // timed out. A child that ends on SIGTERM within the grace sets neither.
    if (!reaped) {
        result.stopped = stopAt && SteadyClock::now() < limitDeadline;
        result.timedOut = !result.stopped;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        // May block, but SIGKILL can't be caught or ignored, so the child ends and is reaped.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        // Picks up what was still in the pipes. As they don't block, a process that left the group
        // and holds them open can't delay the return.
        if (outRead.fd >= 0) drain(outRead, result.output);
        if (errRead.fd >= 0) drain(errRead, result.errorOutput, options.errorOutputLimit);
    }
    fillStatus(result, status);
    return result;
}

// Gives the tool /dev/null for input and output and this process's own stderr. It is not on the
// list of running children, so endRunningChildren() does not signal it. The callback, which may be
// empty, runs on another thread when the tool ends, so what it refers to has to live that long.
std::expected<pid_t, SpawnError> launchDetached(const std::vector<std::string>& argv,
                                                std::function<void(const RunResult&)> ended) {
    Fd devnull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (devnull.fd < 0) return std::unexpected(spawnError(argv.empty() ? "" : argv[0], errno));
    auto started = spawn(argv, devnull.fd, devnull.fd, STDERR_FILENO, std::nullopt, nullptr);
    if (!started) return started;
    pid_t pid = *started;
    // The server never waits for these tools, but an unreaped child stays a
    // zombie for the life of the process.
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (!ended) return;
        RunResult result;
        fillStatus(result, status);
        ended(result);
    }).detach();
    return pid;
}

} // namespace brevanto::process

namespace brevanto::process {

// Connects the child's stdin and stdout to pipes and discards its stderr. A third descriptor of 0
// or above appears in the child as number 3. The child is not on the list that
// endRunningChildren() goes through; its owner ends it.
std::expected<ResidentProcess, SpawnError> ResidentProcess::start(const std::vector<std::string>& argv, int third) {
    const std::string tool = argv.empty() ? "" : argv[0];
    int inPipe[2], outPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0) return std::unexpected(spawnError(tool, errno));
    Fd inRead(inPipe[0]), inWrite(inPipe[1]);
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return std::unexpected(spawnError(tool, errno));
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    Fd devnull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (devnull.fd < 0) return std::unexpected(spawnError(tool, errno));
    auto started = spawn(argv, inRead.fd, outWrite.fd, devnull.fd, std::nullopt, nullptr, false, third);
    if (!started) return std::unexpected(started.error());
    for (int fd : {inWrite.fd, outRead.fd}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ResidentProcess p(*started, inWrite.fd, outRead.fd, openPidfd(*started));
    // The two descriptors now belong to p. Without this the Fd destructors would close them while
    // p still uses them.
    inWrite.fd = outRead.fd = -1;
    return p;
}

// The source is left with -1 throughout, so its destructor finds no process to kill.
ResidentProcess::ResidentProcess(ResidentProcess&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)), input_(std::exchange(o.input_, -1)), output_(std::exchange(o.output_, -1)),
      pidfd_(std::exchange(o.pidfd_, -1)) {}

ResidentProcess& ResidentProcess::operator=(ResidentProcess&& o) noexcept {
    if (this != &o) {
        // The process held so far is killed and reaped first; overwriting its pid would leave
        // nobody to wait for it.
        if (pid_ > 0) kill();
        pid_ = std::exchange(o.pid_, -1);
        input_ = std::exchange(o.input_, -1);
        output_ = std::exchange(o.output_, -1);
        pidfd_ = std::exchange(o.pidfd_, -1);
    }
    return *this;
}

// Kills a process that was not finished before, and waits until it is reaped.
ResidentProcess::~ResidentProcess() {
    if (pid_ > 0) kill();
}

void ResidentProcess::closeAll() {
    // Each field is set to -1 as it is closed, so a second call finds nothing to close.
    for (int* fd : {&input_, &output_, &pidfd_})
        if (*fd >= 0) ::close(std::exchange(*fd, -1));
}

// Sends the request pieces in order while reading the answer, so that neither side gets stuck on a
// full pipe. New bytes are appended to output, and complete() sees the whole of it, including what
// was there before the call. It decides when the answer is whole, as the process stays alive and
// no end of file marks it.
ResidentProcess::ExchangeResult ResidentProcess::exchange(std::initializer_list<std::string_view> request,
                                                          std::string& output,
                                                          const std::function<bool(std::string_view)>& complete,
                                                          SteadyClock::time_point deadline) {
    ExchangeResult result;
    SigpipeGuard sigpipe;
    auto piece = request.begin();
    std::size_t written = 0;
    // Moves past finished and empty pieces. Afterwards piece is either at the end or has bytes
    // left, so no write is made with a length of zero.
    auto skipEmpty = [&] {
        while (piece != request.end() && written == piece->size()) {
            ++piece;
            written = 0;
        }
    };
    skipEmpty();
    bool inputOpen = input_ >= 0;
    // If output already holds a whole answer, nothing is sent, and requestTaken is true only for a
    // request without bytes.
    if (complete(output)) {
        result.state = Exchange::Complete;
        result.requestTaken = piece == request.end();
        return result;
    }
    while (output_ >= 0) {
        const int left = remainingMillis(deadline);
        if (left == 0) {
            result.state = Exchange::TimedOut;
            break;
        }
        pollfd fds[2];
        nfds_t n = 0;
        fds[n++] = {output_, POLLIN, 0};
        const bool writing = inputOpen && piece != request.end();
        if (writing) fds[n++] = {input_, POLLOUT, 0};
        const int rc = ::poll(fds, n, left);
        if (rc < 0) {
            if (errno == EINTR) continue;
            result.state = Exchange::Ended;
            break;
        }
        if (writing && fds[1].revents) {
            if (fds[1].revents & (POLLERR | POLLHUP)) {
                // Writing stops but reading goes on, since an answer may still be on its way.
                inputOpen = false;
            } else {
                const ssize_t w = ::write(input_, piece->data() + written, piece->size() - written);
                if (w > 0) {
                    written += static_cast<std::size_t>(w);
                    skipEmpty();
                } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                    inputOpen = false;
                }
            }
        }
        if (fds[0].revents) {
            char buf[65536];
            // One read for each pass, so that complete() is asked after every chunk and the call
            // returns as soon as the answer is whole.
            const ssize_t r = ::read(output_, buf, sizeof buf);
            if (r > 0) {
                output.append(buf, static_cast<std::size_t>(r));
                if (complete(output)) {
                    result.state = Exchange::Complete;
                    break;
                }
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                result.state = Exchange::Ended;
                break;
            }
        }
    }
    // Says that the request went into the pipe in full, not that the process has read it. An
    // answer may be complete before that.
    result.requestTaken = piece == request.end();
    return result;
}

// Tells whether the process looks ready for another request. The poll has a timeout of 0, so this
// does not wait.
bool ResidentProcess::waiting() const {
    if (output_ < 0 || input_ < 0) return false;
    pollfd p{output_, POLLIN, 0};
    while (::poll(&p, 1, 0) < 0)
        if (errno != EINTR) return false;
    // Readable means it wrote unasked or closed its output: ended either way.
    return p.revents == 0;
}

// Closes the input, which a process reading requests sees as the end, then waits up to grace
// before killing the whole group. Output is not read here and its pipe is closed at the end, so
// anything wanted from it has to be read before.
RunResult ResidentProcess::finish(std::chrono::milliseconds grace) {
    RunResult result;
    if (pid_ <= 0) return result;
    if (input_ >= 0) ::close(std::exchange(input_, -1));
    const auto deadline = SteadyClock::now() + grace;
    int status = 0;
    bool reaped = false;
    for (;;) {
        // Asked before the deadline is checked, so a process that has already ended reports its
        // own status even with a grace of 0.
        const pid_t w = ::waitpid(pid_, &status, WNOHANG);
        if (w == pid_) {
            reaped = true;
            break;
        }
        if (w < 0 && errno != EINTR) break; // not our child any more: nothing to reap
        const int left = remainingMillis(deadline);
        if (left == 0) {
            // With a grace of 0 the kill was what the caller wanted, so it is not reported as a
            // timeout.
            result.timedOut = grace.count() > 0;
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
            reaped = true;
            break;
        }
        if (pidfd_ >= 0) {
            pollfd p{pidfd_, POLLIN, 0};
            ::poll(&p, 1, left);
        } else {
            // Without a pidfd the exit can't be waited on with a limit, so it is checked again
            // after at most 10 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 10)));
        }
    }
    if (reaped) fillStatus(result, status);
    closeAll();
    // Marks the object as finished: a further finish() returns an empty result, and the destructor
    // does nothing.
    pid_ = -1;
    return result;
}

RunResult ResidentProcess::kill() { return finish(std::chrono::milliseconds(0)); }

} // namespace brevanto::process
