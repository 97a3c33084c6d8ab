/*
 * Runs an Avahi client on its own event thread and keeps the registered services in step with the
 * daemon's state. Callers and the event thread share running_ and the set of registrations under
 * the poll's lock, while lost_ is atomic so that it can be read without it. A service registered
 * while the daemon has no established host name waits until stateChanged sees the daemon running.
 * Results then reach the caller through the registration's reply queue.
 */
#include "platform/dnssd/DNSSDConnection.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include "platform/dnssd/ServiceRegistration.h"

namespace brevanto::dnssd {

namespace {

// A missing daemon, a D-Bus error and a dropped connection all mean there is nothing to talk to,
// so they share one kind. Other errors, such as AVAHI_ERR_COLLISION, become failed.
DNSSDFailure kindOf(int error) {
    return error == AVAHI_ERR_NO_DAEMON || error == AVAHI_ERR_DBUS_ERROR || error == AVAHI_ERR_DISCONNECTED
               ? DNSSDFailure::unavailable
               : DNSSDFailure::failed;
}

DNSSDError errorOf(int error) { return DNSSDError{kindOf(error), DNSSDConnection::describe(error), error}; }

} // namespace

std::string DNSSDConnection::describe(int avahiError) {
    const char* text = avahi_strerror(avahiError);
    return text ? text : "unknown DNS-SD error";
}

std::expected<std::unique_ptr<DNSSDConnection>, DNSSDError> DNSSDConnection::open() {
    // Each early return below destroys this half-built object, so the destructor has to cope with
    // a null poll_ or client_.
    std::unique_ptr<DNSSDConnection> c(new DNSSDConnection);
    c->poll_ = avahi_threaded_poll_new();
    if (!c->poll_)
        return std::unexpected(DNSSDError{DNSSDFailure::failed, "cannot start the DNS-SD event thread", AVAHI_ERR_FAILURE});
    int error = 0;
    // The first state arrives from inside avahi_client_new, before the
    // event thread runs; later ones on the event thread, with the lock held.
    c->client_ = avahi_client_new(
        avahi_threaded_poll_get(c->poll_), AvahiClientFlags(0),
        [](AvahiClient* client, AvahiClientState state, void* self) { stateChanged(client, state, self); }, c.get(),
        &error);
    if (!c->client_) return std::unexpected(errorOf(error));
    if (avahi_threaded_poll_start(c->poll_) < 0)
        return std::unexpected(DNSSDError{DNSSDFailure::failed, "cannot start the DNS-SD event thread", AVAHI_ERR_FAILURE});
    return c;
}

// During the first call client_ is still null, because avahi_client_new has not returned, so the
// error is read through the client argument.
void DNSSDConnection::stateChanged(AvahiClient* client, int state, void* self) {
    auto* c = static_cast<DNSSDConnection*>(self);
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        c->running_ = true;
        // Success is not reported here: it comes later through groupChanged, once the group is
        // established.
        for (auto* r : c->registrations_)
            if (r->pending_)
                if (const int error = r->publish(); error < 0) r->send(error);
        break;
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
        // The daemon's host name is (re)established: services announced
        // under the old one would point at a name nobody answers for, so
        // they wait for the new one.
        c->running_ = false;
        for (auto* r : c->registrations_) r->withdrawForHostChange();
        break;
    case AVAHI_CLIENT_FAILURE: {
        c->running_ = false;
        c->lost_ = true;
        const int error = avahi_client_errno(client);
        for (auto* r : c->registrations_) r->send(error);
        break;
    }
    default:
        break;
    }
}

std::expected<std::unique_ptr<ServiceRegistration>, DNSSDError>
DNSSDConnection::registerService(const ServiceDescription& service, dispatch::SerialQueue& replies, Reply reply) {
    if (lost_) return std::unexpected(errorOf(AVAHI_ERR_DISCONNECTED));
    // txtList copies entries by their length bytes without checking the end of the string, so a
    // record with a wrong length has to stop here.
    if (!ServiceRegistration::validTXT(service.txt)) return std::unexpected(errorOf(AVAHI_ERR_INVALID_RECORD));
    std::unique_ptr<ServiceRegistration> r(new ServiceRegistration(*this, service, replies, std::move(reply)));
    int error = 0;
    {
        // Held from creating the group until pending_ is settled, so that no state change can fall
        // between reading running_ and joining the waiting registrations.
        Lock lock(*this);
        r->group_ = avahi_entry_group_new(
            client_, [](AvahiEntryGroup* g, AvahiEntryGroupState state, void* self) {
                ServiceRegistration::groupChanged(g, state, self);
            },
            r.get());
        if (!r->group_) {
            error = avahi_client_errno(client_);
        } else {
            registrations_.insert(r.get());
            if (running_) error = r->publish();
            else r->pending_ = true;
        }
    }
    // Freed (and withdrawn) outside the lock, which its destructor takes.
    if (error < 0) return std::unexpected(errorOf(error));
    return r;
}

DNSSDConnection::~DNSSDConnection() {
    // The thread stops first so that no callback meets a client being freed. The poll goes last
    // because the client still has its watches on it.
    if (poll_) avahi_threaded_poll_stop(poll_);
    if (client_) avahi_client_free(client_);
    if (poll_) avahi_threaded_poll_free(poll_);
}

DNSSDConnection::Lock::Lock(DNSSDConnection& c) : c_(c) { avahi_threaded_poll_lock(c_.poll_); }
DNSSDConnection::Lock::~Lock() { avahi_threaded_poll_unlock(c_.poll_); }

} // namespace brevanto::dnssd
