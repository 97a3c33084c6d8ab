#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brevanto::test {

// Points HOME and XDG_DATA_HOME at a fresh temporary folder for as long as it
// lives, so no test touches the real home. Restores the old values and removes
// the folder when destroyed.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path dataHome() const { return root_ / ".local/share"; }

private:
    std::filesystem::path root_;
    std::optional<std::string> oldHome_;
    std::optional<std::string> oldData_;
};

// A fresh empty temporary folder, removed when destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return root_; }

private:
    std::filesystem::path root_;
};

// Sets (or, with none, removes) one environment variable for as long as it
// lives, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Runs fn in a child process as the user "nobody" (root ignores file modes,
// so permission cases need an unprivileged process). Returns the child's exit
// status, or -1 when it could not be run. Only meaningful when running as root.
int runAsNobody(const std::function<int()>& fn);
bool isRoot();

} // namespace brevanto::test
