#pragma once
// Inside the net layer only: the blocking-with-deadline socket pieces that
// the raw sender, the probe and the client streams share.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "platform/net/TcpClient.h"

namespace brevanto::net::detail {

using SteadyClock = std::chrono::steady_clock;

struct Socket {
    int fd = -1;
    explicit Socket(int f = -1) : fd(f) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Socket& operator=(Socket&& o) noexcept {
        if (this != &o) { close(); fd = o.fd; o.fd = -1; }
        return *this;
    }
    ~Socket() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

TcpError timedOut();

// The bytes the peer has acknowledged on a connected TCP socket (the FIN
// counts as one), also after the connection was reset; none where the kernel
// does not say.
std::optional<std::uint64_t> bytesAcknowledged(int fd);

// Milliseconds left until the deadline for poll(), rounded up; 0 once past.
int remainingMillis(SteadyClock::time_point deadline);

// A connected non-blocking socket to host:port (a name or an address literal,
// IPv6 with or without brackets). Tries the addresses in the order the lookup
// gave them; the last failure is the one reported.
std::expected<Socket, TcpError> connectTo(std::string_view host, std::uint16_t port,
                                          SteadyClock::time_point deadline);

} // namespace brevanto::net::detail
