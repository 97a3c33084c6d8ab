/*
 * Gives a test its own network namespace with a system bus and Avahi, and lists the services
 * announced there. setUp lets an external tool build the namespace, then points this process's
 * DBUS_SYSTEM_BUS_ADDRESS at the bus address the tool printed; made_ records that tearDown has
 * something to take down. Commands run through capture(), and browse() splits avahi-browse's lines
 * into fields before it resolves their escapes.
 */
#include "platform/testing/MDNSNamespace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <filesystem>
#include <thread>

#include "platform/testing/TempHome.h"

namespace brevanto::test {

namespace {

// Runs argv (no shell) and returns its standard output, or none when it
// failed (with its exit code in `exitCode`).
std::optional<std::string> capture(const std::vector<std::string>& argv, int* exitCode = nullptr) {
    int fds[2];
    // Close-on-exec keeps the spare pipe ends out of the started program; the copy on its standard
    // output stays open. The read loop ends only when the last holder of that copy is gone, so a
    // background process must not keep it.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        // _exit skips the exit handlers and buffered output the child copied from the test
        // process. 127 is the shell's code for a command that was not found.
        _exit(127);
    }
    ::close(fds[1]);
    // Output is read to its end before waiting: a program that filled the pipe would otherwise
    // block while we waited for it to exit.
    std::string out;
    char buf[1024];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    // After a failed fork pid is -1, and waitpid(-1) would collect some other child, hence the
    // check. A program killed by a signal reports -1 as its exit code.
    const bool exited = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    if (exitCode) *exitCode = exited ? WEXITSTATUS(status) : -1;
    if (!exited || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

bool haveTool(const char* path) { return ::access(path, X_OK) == 0; }

// avahi-browse's escapes: "\\DDD" (a decimal byte) and "\\c" (c itself).
std::string unescaped(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
        } else if (i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isdigit(static_cast<unsigned char>(s[i + 2])) &&
                   std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
            // The digits are decimal, not octal: "\032" gives 0 * 100 + 3 * 10 + 2 = 32, a blank.
            out += static_cast<char>((s[i + 1] - '0') * 100 + (s[i + 2] - '0') * 10 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[++i];
        }
    }
    return out;
}

// Splits at `sep` outside of escapes.
std::vector<std::string> fields(std::string_view line, char sep) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            // The escape is kept as it stands, so that a\;b;c gives a\;b and c. Resolving it here
            // would make the caller's later unescaped() act on the text twice.
            out.back() += line[i];
            out.back() += line[++i];
        } else if (line[i] == sep) {
            out.emplace_back();
        } else {
            out.back() += line[i];
        }
    }
    return out;
}

// The TXT field: quoted entries separated by blanks.
std::vector<std::string> txtEntries(std::string_view field) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '"') continue;
        std::string raw;
        for (++i; i < field.size() && field[i] != '"'; ++i) {
            // Takes the backslash along with the character after it, so an escaped quote does not
            // end the entry.
            if (field[i] == '\\' && i + 1 < field.size()) raw += field[i++];
            raw += field[i];
        }
        out.push_back(unescaped(raw));
    }
    return out;
}

} // namespace

// setns moves the calling thread only, and it stays moved. Sockets opened earlier remain in their
// old namespace.
bool enterNetworkNamespace(const std::string& name) {
    const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

// GTEST_SKIP and the ASSERT macros return from this function only, so a caller with further steps
// has to check for a skip or a fatal failure first.
void MDNSNamespace::setUp(const std::string& tag) {
    if (!isRoot()) GTEST_SKIP() << "network namespaces need root";
    for (const char* tool : {"/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon", "/usr/sbin/ip", "/usr/bin/avahi-publish"})
        if (!haveTool(tool)) GTEST_SKIP() << tool << " is missing (scripts/install-deps installs it)";
    name_ = "brv-mdns-" + tag + "-" + std::to_string(::getpid());
    std::string tmpl = (std::filesystem::temp_directory_path() / ("brevanto-mdns-" + tag + "-XXXXXX")).string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    dir_ = tmpl;
    // Set before the tool runs, so that tearDown also removes what a failed "up" left behind.
    made_ = true;
    int code = 0;
    auto line = capture({MDNS_NAMESPACE_TOOL, "up", name_, dir_}, &code);
    // Exit code 3 is treated as an environment without namespaces and skips the test; other
    // failures fail it. With made_ false again tearDown does nothing, so the directory is removed
    // here.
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

bool MDNSNamespace::stopAvahi() { return made_ && capture({MDNS_NAMESPACE_TOOL, "stop-avahi", name_}).has_value(); }

bool MDNSNamespace::startAvahi() {
    return made_ && capture({MDNS_NAMESPACE_TOOL, "start-avahi", name_, dir_}).has_value();
}

std::vector<std::string> MDNSNamespace::inside(const std::vector<std::string>& argv) const {
    // The bus address is passed explicitly through env. The result is an argument list for exec,
    // not a shell line, so nothing in argv needs quoting.
    std::vector<std::string> out = {"ip", "netns", "exec", name_, "env", "DBUS_SYSTEM_BUS_ADDRESS=" + bus_};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

std::vector<BrowsedService> MDNSNamespace::browse(const std::string& type) const {
    std::vector<BrowsedService> out;
    // Bounded, so that a daemon that stops answering fails the test, not its time limit.
    auto listing = capture(inside({"timeout", "20", "avahi-browse", "-rptk", type}));
    if (!listing) return out;
    std::size_t start = 0;
    while (start < listing->size()) {
        std::size_t end = listing->find('\n', start);
        if (end == std::string::npos) end = listing->size();
        const std::string_view line(listing->data() + start, end - start);
        start = end + 1;
        // avahi-browse marks a resolved service with "="; other lines lack the address and port.
        if (!line.starts_with("=;")) continue;
        const auto f = fields(line, ';');
        // The order is =, interface, protocol, name, type, domain, host, address, port, TXT.
        if (f.size() < 10) continue;
        std::string txt = f[9]; // a TXT value may hold the separator
        // A TXT entry "a=1;2" was split into "a=1 and 2"; joining with the separator restores it
        // before the quotes are parsed.
        for (std::size_t i = 10; i < f.size(); ++i) txt += ";" + f[i];
        out.push_back({f[1], unescaped(f[3]), f[4], f[6], f[7], std::atoi(f[8].c_str()), txtEntries(txt)});
    }
    return out;
}

std::vector<BrowsedService> MDNSNamespace::browseUntil(
    const std::string& type, const std::function<bool(const std::vector<BrowsedService>&)>& accept) const {
    std::vector<BrowsedService> seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Browses at least once, and returns the last listing even if it was never accepted, so the
    // caller has to check it. One browse may take up to 20 seconds, so the whole wait can exceed
    // 15.
    do {
        seen = browse(type);
        if (accept(seen)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < until);
    return seen;
}

bool MDNSNamespace::runInside(const std::function<void()>& fn) const {
    bool entered = false;
    // A thread of its own enters the namespace and ends there, which leaves the caller where it
    // was. Joining keeps the references valid. An exception that escapes fn would end the process.
    std::thread([&] {
        entered = enterNetworkNamespace(name_);
        if (entered) fn();
    }).join();
    return entered;
}

} // namespace brevanto::test
