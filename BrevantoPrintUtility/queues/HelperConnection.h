#pragma once
// The app's link to the privileged helper on the system bus. Every call opens
// a bus connection of its own and closes it when the call ends, so the
// helper, which stays while a client is on the bus, can end soon after. Before
// anything is sent the helper is started and its name's owner must be a
// process of root's; the call then goes to that owner's unique name, so the
// name cannot change hands between the check and the call.
#include <chrono>
#include <optional>
#include <string>

typedef struct _GCancellable GCancellable;

namespace brevanto::utility {

// How a call to the helper ended.
struct HelperOutcome {
    enum class Kind {
        success,     // the helper answered success; the text is its reply
        failure,     // the helper answered failure (its reply) or refused the caller (polkit said no, or
                     // it is busy), or the request failed to encode
        unavailable, // the helper is not installed or not reachable: callers fall back to the local queue tools
    };
    Kind kind = Kind::unavailable;
    std::string message;
    friend bool operator==(const HelperOutcome&, const HelperOutcome&) = default;
};

class HelperConnection {
public:
    virtual ~HelperConnection() = default;
    // None when the helper can be used (the system bus answers and the
    // helper's name is owned or activatable); else why not (translated).
    virtual std::optional<HelperOutcome> availability() = 0;
    // The helper's version answer, none when none came within the time.
    virtual std::optional<std::string> version(std::chrono::milliseconds timeout) = 0;
    virtual HelperOutcome install(const std::string& requestJSON) = 0;
    virtual HelperOutcome uninstall(const std::string& queueName) = 0;
};

// Over the system bus (GDBus; DBUS_SYSTEM_BUS_ADDRESS honoured).
class SystemBusHelperConnection : public HelperConnection {
public:
    SystemBusHelperConnection();
    ~SystemBusHelperConnection() override;
    SystemBusHelperConnection(const SystemBusHelperConnection&) = delete;
    SystemBusHelperConnection& operator=(const SystemBusHelperConnection&) = delete;

    std::optional<HelperOutcome> availability() override;
    std::optional<std::string> version(std::chrono::milliseconds timeout) override;
    HelperOutcome install(const std::string& requestJSON) override;
    HelperOutcome uninstall(const std::string& queueName) override;

    // Ends the call under way, and every later one at once, as a failure
    // (never "unavailable": the user's own queue tools must not step in for
    // a helper that was only left waiting). From any thread; for good.
    void cancel();

private:
    GCancellable* cancellable_;
};

} // namespace brevanto::utility
