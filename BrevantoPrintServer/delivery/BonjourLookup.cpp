/*
 * Turns a Bonjour service name into an address and port through the DNS-SD resolver, and fills in
 * the network members of a Transports value. Look-up failures come back as text that names the
 * service or says Bonjour is unavailable.
 */
#include "BrevantoPrintServer/delivery/BonjourLookup.h"

#include "BrevantoPrintServer/delivery/IPPPrintClient.h"
#include "BrevantoPrintServer/delivery/LPDClient.h"
#include "platform/dnssd/ServiceResolver.h"

namespace brevanto::server {

std::expected<BonjourServiceResolver::Target, std::string>
DNSSDBonjourResolver::resolve(std::string_view name, std::string_view type, std::string_view domain, Seconds limit) {
    // A negative limit becomes zero, and rounding up keeps a tiny positive one from turning into
    // no time: 0.0004 s gives 1 ms.
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(std::max(limit, Seconds(0)));
    auto found = dnssd::resolveService(name, type, domain, millis);
    if (found) return Target{found->address, found->port};
    const std::string quoted = "“" + std::string(name) + "”";
    switch (found.error().kind) {
    case dnssd::DNSSDFailure::unavailable:
        return std::unexpected("Bonjour isn't running on this computer (" + found.error().description + ")");
    case dnssd::DNSSDFailure::notFound:
    case dnssd::DNSSDFailure::timedOut: return std::unexpected("the Bonjour service " + quoted + " wasn't found");
    // Leaves the switch for the general message below, which includes the resolver's own
    // description.
    case dnssd::DNSSDFailure::failed: break;
    }
    return std::unexpected("the Bonjour service " + quoted + " couldn't be looked up (" + found.error().description +
                           ")");
}

Transports withNetworkTransports(Transports transports) {
    transports.lpd = std::make_shared<LPDClient::JobSender>();
    transports.ipp = std::make_shared<IPPPrintClient::JobSender>();
    transports.bonjour = std::make_shared<DNSSDBonjourResolver>();
    return transports;
}

} // namespace brevanto::server
