#include "platform/testing/MDNSNamespace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/testing/TempHome.h"

namespace brevanto::test {

namespace {

// Runs argv (no shell) and returns its standard output, or none when it
// failed (with its exit code in `exitCode`).
std::optional<std::string> capture(const std::vector<std::string>& argv, int* exitCode = nullptr) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        _exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[1024];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    const bool exited = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    if (exitCode) *exitCode = exited ? WEXITSTATUS(status) : -1;
    if (!exited || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

bool haveTool(const char* path) { return ::access(path, X_OK) == 0; }

} // namespace

bool enterNetworkNamespace(const std::string& name) {
    const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

void MDNSNamespace::setUp(const std::string& tag) {
    if (!isRoot()) GTEST_SKIP() << "network namespaces need root";
    for (const char* tool : {"/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon", "/usr/sbin/ip", "/usr/bin/avahi-publish"})
        if (!haveTool(tool)) GTEST_SKIP() << tool << " is missing (scripts/install-deps installs it)";
    name_ = "brv-mdns-" + tag + "-" + std::to_string(::getpid());
    std::string tmpl = (std::filesystem::temp_directory_path() / ("brevanto-mdns-" + tag + "-XXXXXX")).string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    dir_ = tmpl;
    made_ = true;
    int code = 0;
    auto line = capture({MDNS_NAMESPACE_TOOL, "up", name_, dir_}, &code);
    if (code == 3) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        made_ = false;
        GTEST_SKIP() << "cannot create network namespaces here";
    }
    ASSERT_TRUE(line) << "scripts/mdns-namespace up failed; see " << dir_ << "/avahi.log";
    const std::string prefix = "DBUS_SYSTEM_BUS_ADDRESS=";
    const auto at = line->find(prefix);
    ASSERT_NE(at, std::string::npos) << *line;
    bus_ = line->substr(at + prefix.size());
    if (auto nl = bus_.find('\n'); nl != std::string::npos) bus_.erase(nl);
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) oldBus_ = old;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.c_str(), 1);
}

void MDNSNamespace::tearDown() {
    if (!made_) return;
    made_ = false;
    capture({MDNS_NAMESPACE_TOOL, "down", name_});
    if (oldBus_) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", oldBus_->c_str(), 1);
    else ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> MDNSNamespace::inside(const std::vector<std::string>& argv) const {
    std::vector<std::string> out = {"ip", "netns", "exec", name_, "env", "DBUS_SYSTEM_BUS_ADDRESS=" + bus_};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

bool MDNSNamespace::runInside(const std::function<void()>& fn) const {
    bool entered = false;
    std::thread([&] {
        entered = enterNetworkNamespace(name_);
        if (entered) fn();
    }).join();
    return entered;
}

} // namespace brevanto::test
