#pragma once
// Finding where a DNS-SD service instance lives: its host, an address to
// connect to and its port, from the instance name, type and domain that a
// browser showed or a device URI names.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/dnssd/DNSSDConnection.h"

namespace brevanto::dnssd {

struct ResolvedService {
    std::string hostName;     // the host's DNS-SD name ("printer.local")
    std::string address;      // numeric; an IPv6 link-local one carries its "%interface"
    std::uint16_t port = 0;
    int interfaceIndex = 0;   // where it was seen
};

// Resolves `name` of `type` ("_pdl-datastream._tcp", a final dot allowed) in
// `domain` ("local." or empty for the default) on every interface, and
// returns the first answer. Blocks until an answer, a failure or the limit.
std::expected<ResolvedService, DNSSDError> resolveService(std::string_view name, std::string_view type,
                                                          std::string_view domain,
                                                          std::chrono::milliseconds limit);

} // namespace brevanto::dnssd
