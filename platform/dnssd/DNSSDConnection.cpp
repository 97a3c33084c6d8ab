#include "platform/dnssd/DNSSDConnection.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

namespace brevanto::dnssd {

std::string DNSSDConnection::describe(int avahiError) {
    const char* text = avahi_strerror(avahiError);
    return text ? text : "unknown DNS-SD error";
}

std::expected<std::unique_ptr<DNSSDConnection>, DNSSDError> DNSSDConnection::open() {
    std::unique_ptr<DNSSDConnection> c(new DNSSDConnection);
    c->poll_ = avahi_threaded_poll_new();
    if (!c->poll_) return std::unexpected(DNSSDError{DNSSDFailure::failed, "cannot start the DNS-SD event thread"});
    int error = 0;
    // No callback is needed: a connection that the daemon drops shows up as
    // the failure of whatever waits on it.
    c->client_ = avahi_client_new(avahi_threaded_poll_get(c->poll_), AvahiClientFlags(0), nullptr, nullptr, &error);
    if (!c->client_) {
        const auto kind = error == AVAHI_ERR_NO_DAEMON || error == AVAHI_ERR_DBUS_ERROR || error == AVAHI_ERR_DISCONNECTED
                              ? DNSSDFailure::unavailable
                              : DNSSDFailure::failed;
        return std::unexpected(DNSSDError{kind, describe(error)});
    }
    if (avahi_threaded_poll_start(c->poll_) < 0)
        return std::unexpected(DNSSDError{DNSSDFailure::failed, "cannot start the DNS-SD event thread"});
    return c;
}

DNSSDConnection::~DNSSDConnection() {
    if (poll_) avahi_threaded_poll_stop(poll_);
    if (client_) avahi_client_free(client_);
    if (poll_) avahi_threaded_poll_free(poll_);
}

DNSSDConnection::Lock::Lock(DNSSDConnection& c) : c_(c) { avahi_threaded_poll_lock(c_.poll_); }
DNSSDConnection::Lock::~Lock() { avahi_threaded_poll_unlock(c_.poll_); }

} // namespace brevanto::dnssd
