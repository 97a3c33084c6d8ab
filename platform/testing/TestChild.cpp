/*
 * Owns one child process through pid_. The constructor spawns it, running() looks at it without
 * reaping, and waitForExit() and stop() reap it and set pid_ to -1, after which further calls find
 * nothing to do. Moving hands the child over, so one object at a time is responsible for stopping
 * it.
 */
#include "platform/testing/TestChild.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace brevanto::test {

TestChild::TestChild(const std::vector<std::string>& argv, const std::string& errorLog) {
    if (argv.empty()) {
        error_ = "nothing to start";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // O_APPEND lets several children share one log without overwriting each other's lines.
    if (!errorLog.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which must stay unchanged until the spawn call
    // returns.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // The error number is the return value, not errno, hence strerror(failed) below.
    const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        error_ = argv[0] + ": " + std::strerror(failed);
        return;
    }
    pid_ = pid;
}

// The source is left with -1, so its destructor does not stop the child that moved here.
TestChild::TestChild(TestChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), error_(std::move(other.error_)) {}

TestChild& TestChild::operator=(TestChild&& other) noexcept {
    if (this != &other) {
        // The child held so far is ended first; once its id is overwritten nothing could reap it.
        stop();
        pid_ = std::exchange(other.pid_, -1);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool TestChild::running() const {
    if (pid_ <= 0) return false;
    siginfo_t info{};
    // WNOWAIT: looked at, not reaped, so the id stays this child's.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    // With WNOHANG, waitid also succeeds when the child has not ended, and si_pid then stays 0.
    return info.si_pid == 0;
}

std::optional<int> TestChild::waitForExit(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t done = 0;
    // The child is looked at before the clock, so a limit of 0 still collects one that has already
    // ended.
    while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done != pid_) return std::nullopt;
    pid_ = -1;
    // A child ended by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void TestChild::stop() {
    if (pid_ <= 0) return;
    // Until it is reaped its id cannot be given to anyone else, so both
    // signals reach this child or a zombie of it.
    ::kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Zero means it outlived the 5 s. SIGKILL cannot be caught, so the wait below has no limit and
    // is only repeated when a signal interrupts it.
    if (done == 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    pid_ = -1;
}

} // namespace brevanto::test
