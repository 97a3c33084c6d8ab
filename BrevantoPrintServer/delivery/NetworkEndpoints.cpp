/*
 * Turns a printer's configuration into a target and either streams the bytes there or passes the
 * job to a protocol client. Device URIs are parsed into a host and port or a Bonjour service name;
 * a service is looked up through the transports just before connecting. Raw sends and probes share
 * that lookup and fix one deadline at the start, handing each later step only the time that is
 * left. The overloads without a transports argument use the currently installed ones.
 */
#include "BrevantoPrintServer/delivery/NetworkEndpoints.h"

#include <chrono>

#include "BrevantoPrintServer/delivery/Utf8.h"
#include "platform/net/TcpClient.h"
#include "platform/text/Numbers.h"

namespace brevanto::server {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Accepts the whole text or nothing: "+9100" gives 9100, while an empty text, a lone "+" and "91a"
// give none. Zero is accepted.
std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so the value can't overflow: it is at most 65535 before the
        // next multiplication.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Like the platform's URL percent-decoding: fails on a "%" without two hex
// digits and on a result that is not UTF-8.
std::optional<std::string> percentDecoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') { out.push_back(s[i]); continue; }
        // Both digits must lie inside the text, so "%4" at the end fails while "%41" passes.
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The first digit counts sixteen: "%2F" is 2 * 16 + 15 = 47, a slash.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // Validated only once everything is decoded, because one character may be spread over several
    // escapes, as in "%C3%A9".
    if (!utf8::isValid(out)) return std::nullopt;
    return out;
}

// Port 0 can't be connected to, yet a URI ending in ":0" parses and a lookup might report it.
std::uint16_t connectablePort(std::uint16_t port) { return port == 0 ? rawDefaultPort : port; }

std::chrono::milliseconds remaining(SteadyClock::time_point deadline) {
    // Rounded up, so that 0.3 ms left counts as 1 ms rather than as no time at all; a deadline
    // already past gives 0, never a negative wait.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

// Writes failure only when it returns none. A host and port pass straight through without any
// lookup, so only Bonjour services need a transport and use up time here.
std::optional<HostAndPort> resolvedTarget(const NetworkEndpoint& endpoint, const Transports& transports,
                                          SteadyClock::time_point deadline, std::string& failure) {
    if (auto hp = std::get_if<HostAndPort>(&endpoint)) return HostAndPort{hp->host, connectablePort(hp->port)};
    const auto& service = std::get<BonjourService>(endpoint);
    if (!transports.bonjour) {
        failure = std::string(TransportUnavailable::bonjour);
        return std::nullopt;
    }
    auto found = transports.bonjour->resolve(service.name, service.type, service.domain,
                                             std::chrono::duration<double>(remaining(deadline)));
    if (!found) {
        failure = found.error();
        return std::nullopt;
    }
    return HostAndPort{found->host, connectablePort(found->port)};
}

} // namespace

HostAndPort hostAndPortFromDeviceURI(std::string_view uri, std::uint16_t defaultPort) {
    if (auto scheme = uri.find("://"); scheme != std::string_view::npos) uri.remove_prefix(scheme + 3);
    if (auto slash = uri.find('/'); slash != std::string_view::npos) uri = uri.substr(0, slash);
    if (auto colon = uri.rfind(':'); colon != std::string_view::npos) {
        // If the text after the last colon is no port, the host keeps it, colon included, and the
        // default port applies: "desk:abc" stays whole.
        if (auto port = parsePort(uri.substr(colon + 1))) return HostAndPort{std::string(uri.substr(0, colon)), *port};
    }
    return HostAndPort{std::string(uri), defaultPort};
}

std::string bonjourServiceName(std::string_view uri) {
    static constexpr std::string_view marker = "bonjour://";
    auto at = uri.find(marker);
    if (at == std::string_view::npos) return {};
    std::string_view name = uri.substr(at + marker.size());
    if (auto q = name.find('?'); q != std::string_view::npos) name = name.substr(0, q);
    if (auto decoded = percentDecoded(name)) return *decoded;
    return std::string(name);
}

std::optional<NetworkEndpoint> endpointFromDeviceURI(const model::PrinterConfig& config) {
    if (config.connectionType == "Bonjour") {
        auto name = bonjourServiceName(config.deviceURI);
        if (name.empty()) return std::nullopt;
        return BonjourService{std::move(name)};
    }
    // Used only when the URI names no port of its own. Kinds other than LPD and IPP, unknown ones
    // included, get the raw port.
    std::uint16_t defaultPort = config.networkType == NetworkKind::lpd   ? lpdDefaultPort
                                : config.networkType == NetworkKind::ipp ? ippDefaultPort
                                                                         : rawDefaultPort;
    auto hp = hostAndPortFromDeviceURI(config.deviceURI, defaultPort);
    if (hp.host.empty()) return std::nullopt;
    return hp;
}

DeliveryResult sendRaw(std::span<const std::uint8_t> data, const NetworkEndpoint& endpoint,
                       const Transports& transports, std::chrono::milliseconds limit) {
    // Fixed before the lookup, so a lookup of 6 seconds out of the default 20 leaves about 14 for
    // connecting and sending.
    const auto deadline = SteadyClock::now() + limit;
    std::string failure;
    auto target = resolvedTarget(endpoint, transports, deadline, failure);
    if (!target) return {false, "unreachable: " + failure};
    auto sent = net::sendAll(target->host, target->port, data, remaining(deadline));
    if (sent) return {true, "sent " + numbers::toString(static_cast<std::uint64_t>(*sent)) + " bytes"};
    const auto& e = sent.error();
    switch (e.kind) {
    case net::TcpFailure::unreachable: return {false, "unreachable: " + e.description};
    case net::TcpFailure::connectFailed: return {false, "connect failed: " + e.description};
    case net::TcpFailure::sendFailed:
    case net::TcpFailure::receiveFailed: return {false, "send failed: " + e.description};
    // Leaves the switch for the shared "timed out" result below.
    case net::TcpFailure::timedOut: break;
    }
    return {false, "timed out"};
}

DeliveryResult sendToNetworkPrinter(std::span<const std::uint8_t> data, const model::PrinterConfig& config,
                                    std::string_view jobName, const Transports& transports) {
    if (config.connectionType == "Network") {
        if (config.networkType == NetworkKind::lpd) {
            auto hp = hostAndPortFromDeviceURI(config.deviceURI, lpdDefaultPort);
            // A missing host is reported before a missing transport, so a bad URI gives the same
            // message whether or not an LPD client is installed.
            if (hp.host.empty()) return {false, "no host in " + config.deviceURI};
            if (!transports.lpd) return {false, std::string(TransportUnavailable::lpd)};
            return transports.lpd->sendJob(data, hp.host, hp.port, config.networkQueue, jobName, lpdSendLimit);
        }
        if (config.networkType == NetworkKind::ipp) {
            if (!transports.ipp) return {false, std::string(TransportUnavailable::ipp)};
            // The client gets the device URI unparsed, scheme and path included. An empty result
            // means it found no address there; a failed delivery comes back as a result of its
            // own.
            auto result = transports.ipp->sendJob(data, config.deviceURI, config.networkQueue, jobName, ippSendLimit);
            if (!result) return {false, "no address in " + config.deviceURI};
            return *result;
        }
        if (config.networkType == NetworkKind::smb)
            return {false, "SMB printing isn't supported. Use IPP or LPR/LPD instead."};
    } else if (config.connectionType == "Bonjour") {
        auto name = bonjourServiceName(config.deviceURI);
        if (name.empty()) return {false, "no Bonjour service name in " + config.deviceURI};
        return sendRaw(data, BonjourService{std::move(name)}, transports);
    }
    // Reached by the network kinds not handled above and by connection types other than "Network"
    // and "Bonjour", all sent as a raw stream.
    auto hp = hostAndPortFromDeviceURI(config.deviceURI, rawDefaultPort);
    if (hp.host.empty()) return {false, "no host in " + config.deviceURI};
    return sendRaw(data, hp, transports);
}

DeliveryResult sendToNetworkPrinter(std::span<const std::uint8_t> data, const model::PrinterConfig& config,
                                    std::string_view jobName) {
    return sendToNetworkPrinter(data, config, jobName, Transports::current());
}

bool probeReachable(const model::PrinterConfig& config, double timeoutSeconds, const Transports& transports) {
    auto endpoint = endpointFromDeviceURI(config);
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // timeouts.
    if (!endpoint || !(timeoutSeconds > 0)) return false;
    // Rounding up keeps a tiny positive timeout from becoming zero: 0.0004 seconds gives 1 ms.
    auto limit = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(timeoutSeconds));
    const auto deadline = SteadyClock::now() + limit;
    std::string failure;
    auto target = resolvedTarget(*endpoint, transports, deadline, failure);
    if (!target) return false;
    return net::probe(target->host, target->port, remaining(deadline));
}

bool probeReachable(const model::PrinterConfig& config, double timeoutSeconds) {
    return probeReachable(config, timeoutSeconds, Transports::current());
}

} // namespace brevanto::server
