/*
 * Gives tests temporary folders and changed environment variables, both undone by destructors, and
 * a way to run a function without root's rights. The environment belongs to the whole process, so
 * objects that change the same variable must be destroyed in reverse order of their making.
 */
#include "platform/testing/TempHome.h"

#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace brevanto::test {

namespace {
std::filesystem::path makeTemp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brevanto-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then holds the path of the new folder.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}
std::optional<std::string> getenvOpt(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}
// None and "" differ: none removes the variable, "" leaves it set but empty.
void restore(const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else unsetenv(name);
}
} // namespace

// Only the pointer to the name is kept, so `name` must outlive the object, as a string literal
// does.
ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value)
    : name_(name), old_(getenvOpt(name)) {
    restore(name, value);
}

ScopedEnv::~ScopedEnv() { restore(name_, old_); }

TempHome::TempHome() : root_(makeTemp()) {
    oldHome_ = getenvOpt("HOME");
    oldData_ = getenvOpt("XDG_DATA_HOME");
    std::filesystem::create_directories(dataHome());
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
}

TempHome::~TempHome() {
    restore("HOME", oldHome_);
    restore("XDG_DATA_HOME", oldData_);
    // The error_code form does not throw on a failed removal, which in a destructor would end the
    // process.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

TempDir::TempDir() : root_(makeTemp()) {}
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

bool isRoot() { return geteuid() == 0; }

int runAsNobody(const std::function<int()>& fn) {
    struct passwd* pw = getpwnam("nobody");
    if (!pw) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The groups go before the user id, because after setuid the process may no longer change
        // them. If a step fails, fn is not run and the status is 126.
        if (setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) _exit(126);
        // _exit skips the exit handlers and the buffered output copied from the parent. Only the
        // low 8 bits of fn's result survive.
        _exit(fn());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace brevanto::test
