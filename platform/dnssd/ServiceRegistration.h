#pragma once
// One published DNS-SD service: an Avahi entry group holding the service,
// its subtypes and TXT record. Made by DNSSDConnection::registerService;
// freeing it withdraws the service.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/dnssd/DNSSDConnection.h"

struct AvahiEntryGroup;

namespace brevanto::dnssd {

class ServiceRegistration {
public:
    // Free it on its reply queue so that no reply already queued runs after.
    ~ServiceRegistration();
    ServiceRegistration(const ServiceRegistration&) = delete;
    ServiceRegistration& operator=(const ServiceRegistration&) = delete;

    // The subtypes of a DNS-SD registration type as Avahi names them:
    // "_ipp._tcp,_universal" gives the type "_ipp._tcp" and the subtype
    // "_universal._sub._ipp._tcp".
    struct Type {
        std::string base;
        std::vector<std::string> subtypes;
    };
    static Type splitType(const std::string& registrationType);

private:
    friend class DNSSDConnection;
    ServiceRegistration(DNSSDConnection& connection, const ServiceDescription& service, dispatch::SerialQueue& replies,
                        DNSSDConnection::Reply reply);

    // These run with the connection locked (on the caller's thread or the
    // event thread, which holds the lock while it calls back).
    int publish();                   // adds the entries under name_ and commits
    void rename();                   // name_ becomes Avahi's alternative of it
    void withdrawForHostChange();    // the daemon's host name is changing
    void send(int errorCode) const;  // queues the reply
    static bool validTXT(const std::string& txt); // whole length-prefixed entries, at most 65535 bytes
    static void groupChanged(AvahiEntryGroup* group, int state, void* self);

    DNSSDConnection& connection_;
    std::string name_; // the name in use: the requested one, or an alternative after a collision
    Type type_;
    std::uint16_t port_;
    std::string txt_;
    dispatch::SerialQueue& replies_;
    DNSSDConnection::Reply reply_;
    std::shared_ptr<std::atomic<bool>> open_ = std::make_shared<std::atomic<bool>>(true);
    AvahiEntryGroup* group_ = nullptr;
    bool pending_ = false; // waits for the daemon's host name before it is committed
};

} // namespace brevanto::dnssd
