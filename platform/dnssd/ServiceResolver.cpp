/*
 * Turns Avahi's asynchronous service lookup into one blocking call. resolveService opens a
 * connection, starts a resolver under the connection's lock and then sleeps on an Outcome that
 * lives on its own stack. The resolved callback fills that Outcome once and wakes the caller. The
 * resolver has to be freed before the Outcome goes out of scope, since the callback holds a plain
 * pointer to it.
 */
#include "platform/dnssd/ServiceResolver.h"

#include <net/if.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>

namespace brevanto::dnssd {

namespace {

// Avahi takes names without the final dot of the fully qualified form.
std::string withoutFinalDot(std::string_view s) {
    // Takes off one dot at most: "local." becomes "local", and "." becomes empty, which as a
    // domain means the default one.
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    return std::string(s);
}

// Shared by the waiting caller and the callback under mutex; result stays empty until the first
// answer or failure.
struct Outcome {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::expected<ResolvedService, DNSSDError>> result;
};

std::string numericAddress(const AvahiAddress* a, AvahiIfIndex interface) {
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, a);
    std::string out = text;
    // fe80::/10 is reachable only through the interface it was seen on.
    const bool linkLocal = a->proto == AVAHI_PROTO_INET6 && a->data.ipv6.address[0] == 0xFE &&
                           (a->data.ipv6.address[1] & 0xC0) == 0x80;
    // The first ten bits decide: FEBF gives 0xBF & 0xC0 = 0x80 and is link-local, FEC0 gives 0xC0
    // and is not. A negative index means no particular interface, so there is no name to add.
    if (linkLocal && interface >= 0) {
        char name[IF_NAMESIZE] = {};
        if (::if_indextoname(static_cast<unsigned>(interface), name)) out += std::string("%") + name;
    }
    return out;
}

void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
              const char*, const char*, const char*, const char* hostName, const AvahiAddress* address,
              uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* context) {
    auto* outcome = static_cast<Outcome*>(context);
    std::lock_guard lock(outcome->mutex);
    if (outcome->result) return; // the first answer counts
    if (event == AVAHI_RESOLVER_FOUND && address) {
        outcome->result = ResolvedService{hostName ? hostName : "", numericAddress(address, interface), port,
                                          static_cast<int>(interface)};
    } else {
        const int error = avahi_client_errno(avahi_service_resolver_get_client(resolver));
        // Avahi's own timeout counts as notFound; timedOut is kept for the caller's limit running
        // out in resolveService.
        const auto kind = error == AVAHI_ERR_TIMEOUT || error == AVAHI_ERR_NOT_FOUND ? DNSSDFailure::notFound
                          : error == AVAHI_ERR_DISCONNECTED || error == AVAHI_ERR_NO_DAEMON
                              ? DNSSDFailure::unavailable
                              : DNSSDFailure::failed;
        outcome->result = std::unexpected(DNSSDError{kind, DNSSDConnection::describe(error)});
    }
    outcome->changed.notify_all();
}

} // namespace

std::expected<ResolvedService, DNSSDError> resolveService(std::string_view name, std::string_view type,
                                                          std::string_view domain,
                                                          std::chrono::milliseconds limit) {
    // Taken before the connection is opened, so the time that takes comes off the wait for an
    // answer.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto connection = DNSSDConnection::open();
    if (!connection) return std::unexpected(connection.error());
    const std::string serviceName(name), serviceType = withoutFinalDot(type), serviceDomain = withoutFinalDot(domain);

    Outcome outcome;
    AvahiServiceResolver* resolver = nullptr;
    {
        // Held just while the resolver is made: the event thread must run again before the wait
        // below can get its answer.
        DNSSDConnection::Lock lock(**connection);
        resolver = avahi_service_resolver_new((*connection)->client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                              serviceName.c_str(), serviceType.c_str(),
                                              serviceDomain.empty() ? nullptr : serviceDomain.c_str(),
                                              AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), resolved, &outcome);
        if (!resolver) {
            const int error = avahi_client_errno((*connection)->client());
            // A name, type or domain that Avahi rejects as malformed can match no service, so it
            // is reported as notFound.
            return std::unexpected(DNSSDError{error == AVAHI_ERR_INVALID_SERVICE_NAME ||
                                                      error == AVAHI_ERR_INVALID_SERVICE_TYPE ||
                                                      error == AVAHI_ERR_INVALID_DOMAIN_NAME
                                                  ? DNSSDFailure::notFound
                                                  : DNSSDFailure::failed,
                                              DNSSDConnection::describe(error)});
        }
    }
    std::optional<std::expected<ResolvedService, DNSSDError>> result;
    {
        std::unique_lock lock(outcome.mutex);
        // The predicate is tested before sleeping, so an answer that is already there is not
        // missed, and a spurious wake-up goes back to waiting.
        outcome.changed.wait_until(lock, deadline, [&] { return outcome.result.has_value(); });
        // After a timeout this moves an empty optional; a late answer may still be written to
        // outcome, but it is no longer looked at.
        result = std::move(outcome.result);
    }
    {
        // Freed with the event thread held, so no callback runs past here.
        DNSSDConnection::Lock lock(**connection);
        avahi_service_resolver_free(resolver);
    }
    if (!result) return std::unexpected(DNSSDError{DNSSDFailure::timedOut, "timed out"});
    return std::move(*result);
}

} // namespace brevanto::dnssd
