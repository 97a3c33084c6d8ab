#pragma once
// Sends a test label's command bytes straight to a network printer's raw
// port: the address the user typed (a host, a host and port, or a URI with
// a scheme), one connection to the first address it resolves to, every byte
// written, nothing read back. The address is read strictly: an IPv6 literal
// must stand in brackets and a port must be a number from 1 to 65535, so a
// typing mistake is reported instead of reaching some other host or port.
// Blocking: call it from a background thread. A stalled printer gives up
// after the send time-out; a printer that closes early is a failed send,
// never a signal to the process.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevanto::utility {

struct RawTCPAddress {
    std::string host; // without the brackets of an IPv6 literal
    std::uint16_t port = 9100;
    bool numericIPv6 = false;
    friend bool operator==(const RawTCPAddress&, const RawTCPAddress&) = default;
};

enum class RawTCPAddressError {
    notHere,   // a Bonjour URI, or no host at all
    malformed, // a port that is not 1…65535, an IPv6 literal without brackets, stray text
};

// The part after the first "://" (all of it without one), up to a path,
// query or fragment, as host[:port] or [IPv6][:port]; port 9100 when none.
std::expected<RawTCPAddress, RawTCPAddressError> parseRawTCPAddress(std::string_view deviceURI);

inline constexpr std::chrono::milliseconds rawTCPSendTimeout{30'000};

// None when every byte was written, else the translated message to show.
std::optional<std::string> sendTestLabel(std::span<const std::uint8_t> bytes, const std::string& deviceURI,
                                         std::chrono::milliseconds timeout = rawTCPSendTimeout);

} // namespace brevanto::utility
