#pragma once
// A system bus of the test's own: the helper's bus policy included, its
// activation file (pointing at the built program) in the service folder, and
// polkit answered by python3-dbusmock's polkitd template, allowed or denied per
// test. From its start DBUS_SYSTEM_BUS_ADDRESS points at it, and stays so once
// it has ended, until the next one: GDBus's thread reads the environment at
// any time, and a variable taken out and put back grows the environment's
// array, freeing the one that thread may be reading. The activated
// helper inherits the daemon's environment, so the variables given here reach
// it (a private cupsd's CUPS_SERVER, say). The daemon, the mock and the helper
// write to the bus's log, never to the test's output: ctest waits for the
// test's output to close, so a helper still ending after its test would be
// taken for a test that hangs until ctest's time-out.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/TempHome.h"
#include "platform/testing/TestChild.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace brevanto::helper::testsupport {

class PrivateSystemBus {
public:
    // Without `withHelper` the bus knows no helper to start, as on a system
    // where it is not installed.
    explicit PrivateSystemBus(const std::vector<std::pair<std::string, std::string>>& daemonEnvironment = {},
                              bool withHelper = true);
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    bool running() const { return running_; }
    const std::string& failure() const { return failure_; }
    const std::string& address() const { return address_; }
    // What the daemon, the polkit mock and the helper wrote so far.
    std::string log() const;

    // Starts the polkit mock (everything denied until allow()).
    bool startPolkit();
    // Whether polkit authorises the helper's action from now on.
    bool allow(bool allowed);
    // Makes polkit take this long for each answer.
    bool setPolkitDelay(double seconds);
    // Makes polkit hold every answer from now on (as while the user reads
    // the password dialog), or answer again; releasePolkit() answers all
    // that it holds.
    bool holdPolkit(bool held);
    bool releasePolkit();
    // Whether polkit holds an answer now: a caller waits for it.
    bool polkitHolding() const;

    // A new connection of this process to the bus (the caller unrefs it), so
    // each client is a unique name of its own that leaves when it is closed.
    GDBusConnection* connect() const;
    // The process that owns `name` now, none when nobody does.
    std::optional<pid_t> ownerPid(const std::string& name) const;

private:
    // The helper's running process, held by a pidfd (its id may be another
    // process's once it ended), or -1.
    int helperProcess() const;

    test::TempDir dir_;
    test::TestChild daemon_;
    test::TestChild polkit_;
    bool running_ = false;
    std::string failure_;
    std::string address_;
};

// Calls a method of the helper on `bus` (auto-starting it); the reply, or
// none with `error` set. The caller unrefs the reply.
GVariant* callHelper(GDBusConnection* bus, const char* method, GVariant* parameters, std::string* error = nullptr,
                     int timeoutMillis = 60000);

// The helper's answer (success, message) to an install request, or to the
// removal of `queueName`, sent on a fresh connection. A D-Bus error comes back
// as false with the error's name and message.
std::pair<bool, std::string> installThroughHelper(const std::string& requestJSON);
std::pair<bool, std::string> uninstallThroughHelper(const std::string& queueName);

// The same call made by the user "nobody" (gdbus under setpriv).
std::pair<int, std::string> callAsNobody(const std::string& address, const std::string& method,
                                         const std::string& argument);

} // namespace brevanto::helper::testsupport
