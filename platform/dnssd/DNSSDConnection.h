#pragma once
// One connection to the system's DNS-SD service (avahi-daemon over D-Bus),
// with the event thread that runs its callbacks. Look-ups make one for each
// call; registrations keep one for as long as they are published. Every
// DNS-SD object of this layer is made and freed with the connection locked.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <set>
#include <string>

struct AvahiClient;
struct AvahiThreadedPoll;

namespace brevanto::dispatch {
class SerialQueue;
}

namespace brevanto::dnssd {

enum class DNSSDFailure {
    unavailable, // no DNS-SD service to talk to (avahi-daemon or D-Bus missing)
    notFound,    // the service is not on the network, or did not answer in time
    timedOut,    // the caller's limit passed first
    failed,      // anything else the service reported
};

struct DNSSDError {
    DNSSDFailure kind;
    std::string description; // the service's own text: "Daemon not running"
    int code = 0;            // the service's error number (Avahi's, negative), 0 when it gave none
};

class ServiceRegistration;

// What a registration announces: the DNS-SD instance name, the registration
// type with optional subtypes after commas ("_ipp._tcp,_universal"), the
// port, and the TXT record in its wire form (length-prefixed entries).
struct ServiceDescription {
    std::string name;
    std::string type;
    std::uint16_t port = 0;
    std::string txt;
};

class DNSSDConnection {
public:
    // Connects and starts the event thread. Fails at once when the daemon
    // does not run.
    static std::expected<std::unique_ptr<DNSSDConnection>, DNSSDError> open();
    // Every registration made on it must be gone first.
    ~DNSSDConnection();
    DNSSDConnection(const DNSSDConnection&) = delete;
    DNSSDConnection& operator=(const DNSSDConnection&) = delete;

    // Holds the event thread off while objects are made, freed or read.
    class Lock {
    public:
        explicit Lock(DNSSDConnection& c);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        DNSSDConnection& c_;
    };

    AvahiClient* client() const { return client_; }

    // True once the daemon has gone away (it stopped or restarted): nothing
    // made on this connection works any more, so the owner opens a new one.
    bool lost() const { return lost_.load(); }

    // Publishes `service` on every interface of this computer, in the default
    // domain, and returns the open registration; withdrawing is freeing it.
    // The instance name is taken from the service; when another service
    // here or on the network already uses it, the registration moves to
    // Avahi's alternative name ("Desk #2") by itself. `reply` runs on
    // `replies` with 0 and the name in use once the service is established,
    // or with the error number when it failed; never after the registration
    // was freed on that queue.
    using Reply = std::function<void(int errorCode, const std::string& name)>;
    std::expected<std::unique_ptr<ServiceRegistration>, DNSSDError>
    registerService(const ServiceDescription& service, dispatch::SerialQueue& replies, Reply reply);

    // The text of an Avahi error code.
    static std::string describe(int avahiError);

private:
    friend class ServiceRegistration;
    DNSSDConnection() = default;
    static void stateChanged(AvahiClient* client, int state, void* self);

    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    std::atomic<bool> lost_{false};
    bool running_ = false; // the daemon's host records are established (under the lock)
    // The open registrations, which follow the daemon's host-name changes
    // (under the lock).
    std::set<ServiceRegistration*> registrations_;
};

} // namespace brevanto::dnssd
