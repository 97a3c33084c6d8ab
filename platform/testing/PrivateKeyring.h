#pragma once
// A desktop keyring of the test's own: a private D-Bus session bus (no
// service activation) with gnome-keyring-daemon's Secret Service on it,
// unlocked with a test password. While it lives, DBUS_SESSION_BUS_ADDRESS and
// XDG_RUNTIME_DIR point at it; its keyring files lie under the test's
// XDG_DATA_HOME. GLib keeps the first session bus a process connects to, so
// make one per test process (ctest runs every test in its own process).
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

#include "platform/testing/TempHome.h"

namespace brevanto::test {

class PrivateKeyring {
public:
    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // False when dbus-daemon or gnome-keyring-daemon could not be started;
    // `failure()` says why.
    bool running() const { return running_; }
    const std::string& failure() const { return failure_; }

private:
    void stop();

    TempDir dir_;
    pid_t bus_ = -1;
    pid_t keyring_ = -1;
    int busOutput_ = -1;
    bool running_ = false;
    std::string failure_;
    std::optional<ScopedEnv> busEnv_, runtimeEnv_;
};

} // namespace brevanto::test
