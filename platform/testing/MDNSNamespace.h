#pragma once
// A private network namespace with its own D-Bus system bus and avahi-daemon
// (made by scripts/mdns-namespace), so that DNS-SD tests never reach the
// machine's real network. While it lives, DBUS_SYSTEM_BUS_ADDRESS points at
// its bus, so this process and the programs it starts talk to its Avahi.
// Inside it: lo plus a veth pair d0 (10.231.0.1) and d1 (10.231.0.2), the
// addresses Avahi announces services on.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brevanto::test {

class MDNSNamespace {
public:
    MDNSNamespace() = default;
    ~MDNSNamespace() { tearDown(); }
    MDNSNamespace(const MDNSNamespace&) = delete;
    MDNSNamespace& operator=(const MDNSNamespace&) = delete;

    // Call from a test or fixture, then return when the test IsSkipped() or
    // HasFatalFailure(): skips when not root or when the tools are missing.
    // `tag` keeps one test area's names apart; the process id parallel runs.
    void setUp(const std::string& tag);
    // Stops everything inside and removes the namespace.
    void tearDown();

    bool ready() const { return made_; }
    const std::string& name() const { return name_; }
    // The value of DBUS_SYSTEM_BUS_ADDRESS for its bus.
    const std::string& busAddress() const { return bus_; }
    // argv run inside the namespace, on its bus.
    std::vector<std::string> inside(const std::vector<std::string>& argv) const;
    // Runs fn on a new thread that lives in the namespace and waits for it.
    // (Never the main thread: the teardown ends every process whose main
    // thread is inside.)
    bool runInside(const std::function<void()>& fn) const;

    static constexpr const char* firstAddress = "10.231.0.1";

private:
    std::string name_, dir_, bus_;
    bool made_ = false;
    std::optional<std::string> oldBus_;
};

// Moves the calling thread into the named network namespace.
bool enterNetworkNamespace(const std::string& name);

} // namespace brevanto::test
