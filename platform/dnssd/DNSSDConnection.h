#pragma once
// One connection to the system's DNS-SD service (avahi-daemon over D-Bus),
// with the event thread that runs its callbacks. Look-ups make one for each
// call; registrations keep one for as long as they are published. Every
// DNS-SD object of this layer is made and freed with the connection locked.
#include <memory>
#include <string>
#include <expected>

struct AvahiClient;
struct AvahiThreadedPoll;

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
};

class DNSSDConnection {
public:
    // Connects and starts the event thread. Fails at once when the daemon
    // does not run.
    static std::expected<std::unique_ptr<DNSSDConnection>, DNSSDError> open();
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

    // The text of an Avahi error code.
    static std::string describe(int avahiError);

private:
    DNSSDConnection() = default;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
};

} // namespace brevanto::dnssd
