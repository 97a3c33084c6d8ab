#pragma once
// Where a network or Bonjour printer's job goes, read from its device URI and
// network kind, and the sends that use it: a raw TCP stream, or the job
// handed to the LPD or IPP client. Every call blocks its caller until the
// network work ends or its limit passes, opens its own connection and keeps
// nothing afterwards. Nothing here logs; failures are the returned message.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "BrevantoPrintServer/delivery/DeliveryResult.h"
#include "BrevantoPrintServer/delivery/Transports.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

namespace NetworkKind {
inline constexpr std::string_view lpd = "Line Printer Daemon - LPR/LPD";
inline constexpr std::string_view ipp = "Internet Printing Protocol - IPP";
inline constexpr std::string_view smb = "SMB";
inline constexpr std::string_view jetDirect = "HP JetDirect - Socket";
inline constexpr std::string_view zebraPrintServer = "Zebra Print Server";
} // namespace NetworkKind

inline constexpr std::uint16_t rawDefaultPort = 9100;
inline constexpr std::uint16_t lpdDefaultPort = 515;
inline constexpr std::uint16_t ippDefaultPort = 631;
inline constexpr std::string_view bonjourRawServiceType = "_pdl-datastream._tcp.";
inline constexpr std::string_view bonjourDomain = "local.";

inline constexpr std::chrono::milliseconds rawSendLimit{20'000};
inline constexpr Seconds lpdSendLimit{20.0};
inline constexpr Seconds ippSendLimit{30.0};

struct HostAndPort {
    std::string host; // as written, a name or an address literal
    std::uint16_t port = 0;
    bool operator==(const HostAndPort&) const = default;
};

struct BonjourService {
    std::string name;
    std::string type{bonjourRawServiceType};
    std::string domain{bonjourDomain};
    bool operator==(const BonjourService&) const = default;
};

using NetworkEndpoint = std::variant<HostAndPort, BonjourService>;

// Host and port of a device URI: a scheme up to "://" and a path from the
// first "/" are dropped; a last ":" followed by a decimal 0…65535 (an
// optional "+" allowed) gives the port, anything else after it stays part of
// the host. An empty host is returned as such.
HostAndPort hostAndPortFromDeviceURI(std::string_view deviceURI, std::uint16_t defaultPort);

// The percent-decoded service name after the first "bonjour://", up to any
// "?" (query items play no part); empty without one. Text that does not
// decode is kept as it stands.
std::string bonjourServiceName(std::string_view deviceURI);

// The endpoint that a probe tests: the Bonjour service for "Bonjour"
// printers, else the host and port with the network kind's default port
// (515 LPD, 631 IPP, else 9100). None when there is no host or name.
std::optional<NetworkEndpoint> endpointFromDeviceURI(const model::PrinterConfig& config);

// Writes all of data into one TCP stream to the endpoint and closes it; the
// limit covers finding the service, connecting and sending together.
// "sent N bytes" on success; otherwise "unreachable: …", "connect failed: …",
// "send failed: …" or "timed out".
DeliveryResult sendRaw(std::span<const std::uint8_t> data, const NetworkEndpoint& endpoint,
                       const Transports& transports, std::chrono::milliseconds limit = rawSendLimit);

// Delivery for the connection types "Network" and "Bonjour", by network kind:
// LPD, IPP, refused SMB, or a raw stream.
DeliveryResult sendToNetworkPrinter(std::span<const std::uint8_t> data, const model::PrinterConfig& config,
                                    std::string_view jobName, const Transports& transports);
DeliveryResult sendToNetworkPrinter(std::span<const std::uint8_t> data, const model::PrinterConfig& config,
                                    std::string_view jobName);

// True when a TCP connection to the printer's endpoint is established within
// the timeout (seconds). Nothing is sent.
bool probeReachable(const model::PrinterConfig& config, double timeoutSeconds, const Transports& transports);
bool probeReachable(const model::PrinterConfig& config, double timeoutSeconds);

} // namespace brevanto::server
