#pragma once
// A private network namespace with its own D-Bus system bus and avahi-daemon
// (made by scripts/mdns-namespace), so that DNS-SD tests never reach the
// machine's real network. While it lives, DBUS_SYSTEM_BUS_ADDRESS points at
// its bus, so this process and the programs it starts talk to its Avahi.
// Inside it: lo plus a veth pair d0 (10.231.0.1) and d1 (10.231.0.2), the
// addresses Avahi announces services on.
//
// libdbus keeps the first system bus address a process uses, so one test
// process meets one bus: a test that wants no daemon at all runs in a
// process of its own (ctest runs each test alone), and a test that wants the
// daemon to go away and come back stops and starts it on the same bus.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brevanto::test {

// One resolved service as avahi-browse shows it, its escapes undone.
struct BrowsedService {
    std::string interface; // "d0" or "d1"
    std::string name;
    std::string type;
    std::string hostName;
    std::string address;
    int port = 0;
    std::vector<std::string> txt; // "key=value" entries, in avahi-browse's order
};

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
    // Stops its avahi-daemon (clients see the daemon vanish) and starts it
    // again on the same bus; false when the tool failed.
    bool stopAvahi();
    bool startAvahi();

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
    // The services of `type` ("_ipp._tcp", or a subtype such as
    // "_universal._sub._ipp._tcp") that avahi-browse -rpt finds inside now.
    std::vector<BrowsedService> browse(const std::string& type) const;
    // Browses again until `accept` holds for what is seen (announcements
    // and goodbyes take a moment to settle), for at most 15 s; the last look.
    std::vector<BrowsedService> browseUntil(const std::string& type,
                                            const std::function<bool(const std::vector<BrowsedService>&)>& accept) const;

    static constexpr const char* firstAddress = "10.231.0.1";

private:
    std::string name_, dir_, bus_;
    bool made_ = false;
    std::optional<std::string> oldBus_;
};

// Moves the calling thread into the named network namespace.
bool enterNetworkNamespace(const std::string& name);

} // namespace brevanto::test
