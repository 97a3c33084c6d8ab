#pragma once
// A desktop keyring of the test's own: a private D-Bus session bus
// (PrivateSessionBus) with gnome-keyring-daemon's Secret Service on it,
// unlocked with a test password. Its keyring files lie under the test's
// XDG_DATA_HOME. Make one per test process.
#include <string>

#include "platform/testing/PrivateSessionBus.h"

namespace brevanto::test {

class PrivateKeyring {
public:
    PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // False when dbus-daemon or gnome-keyring-daemon could not be started;
    // `failure()` says why.
    bool running() const { return running_; }
    const std::string& failure() const { return failure_; }

private:
    PrivateSessionBus bus_;
    bool running_ = false;
    std::string failure_;
};

} // namespace brevanto::test
