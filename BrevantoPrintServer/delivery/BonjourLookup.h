#pragma once
// Bonjour printers found by their service name through the system's DNS-SD
// service, and the network connections of the installed transports.
#include "BrevantoPrintServer/delivery/Transports.h"

namespace brevanto::server {

class DNSSDBonjourResolver final : public BonjourServiceResolver {
public:
    std::expected<Target, std::string> resolve(std::string_view name, std::string_view type, std::string_view domain,
                                               Seconds limit) override;
};

// `transports` with the IPP and LPD clients and the Bonjour look-up set.
Transports withNetworkTransports(Transports transports);

} // namespace brevanto::server
