#pragma once
// A D-Bus session bus of the test's own (no service activation: only the
// services the test starts answer). While it lives, DBUS_SESSION_BUS_ADDRESS
// and XDG_RUNTIME_DIR point at it. GLib keeps the first session bus a
// process connects to through g_bus_get, so make one per test process
// (ctest runs every test in its own process).
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/testing/TempHome.h"

namespace brevanto::test {

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // False when dbus-daemon could not be started; `failure()` says why.
    bool running() const { return running_; }
    const std::string& failure() const { return failure_; }
    const std::string& address() const { return address_; }

    // Starts argv on the bus (its standard input reads `input`, its output is
    // thrown away) and waits until it owns `name`. It is ended before the bus.
    bool startService(const std::vector<std::string>& argv, const std::string& name, std::string_view input = {},
                      std::chrono::milliseconds limit = std::chrono::seconds(15));

private:
    void stop();

    TempDir dir_;
    pid_t bus_ = -1;
    int busOutput_ = -1;
    std::vector<pid_t> services_;
    bool running_ = false;
    std::string failure_;
    std::string address_;
    std::optional<ScopedEnv> busEnv_, runtimeEnv_;
};

} // namespace brevanto::test
