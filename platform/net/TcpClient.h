#pragma once
// Blocking TCP client connections to printers: one stream that carries a job's
// bytes, and a bare connect that tells whether something listens. Each call
// opens its own socket, keeps nothing afterwards and ends within its limit,
// name lookup included.
#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace brevanto::net {

enum class TcpFailure {
    unreachable,   // no address, refused, no route: nobody took the connection
    connectFailed, // the connection could not be set up on this side
    sendFailed,    // connected, then the stream broke while sending
    receiveFailed, // connected, then the stream broke while reading an answer
    timedOut,      // the limit passed before connecting and sending finished
};

struct TcpError {
    TcpFailure kind;
    std::string description; // the system's text: "Connection refused"
};

// Connects to host:port (a name, an IPv4 literal or an IPv6 literal with or
// without brackets), writes all of data and closes the stream. Success means
// the peer acknowledged every byte, or the limit passed while the system was
// still sending them without an error; a reset before every byte was
// acknowledged is a failed send. What the peer sends back is dropped. The one
// limit covers lookup, connecting and sending together. Returns the number of
// bytes written.
std::expected<std::size_t, TcpError> sendAll(std::string_view host, std::uint16_t port,
                                             std::span<const std::uint8_t> data,
                                             std::chrono::milliseconds limit);

// True when a TCP connection to host:port is established within the limit.
// Nothing is sent; the connection is closed at once.
bool probe(std::string_view host, std::uint16_t port, std::chrono::milliseconds limit);

} // namespace brevanto::net
