#pragma once
// A two-way client connection to a printer, on plain TCP or on TLS, for the
// protocols that talk back (IPP over HTTP, LPD). Every operation blocks until
// it is done or its deadline passes, so one silent peer holds a caller no
// longer than the caller allows. One stream is used by one thread at a time.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/net/TcpClient.h"

namespace brevanto::net {

enum class Security {
    plain,
    // TLS 1.2 or later. The server's certificate must chain to the system's
    // trust store (OpenSSL's default paths, so SSL_CERT_FILE / SSL_CERT_DIR
    // point it elsewhere) and name the host that was asked for.
    tls,
};

struct ReceivedPiece {
    std::vector<std::uint8_t> bytes; // empty when the peer closed without more
    bool closed = false;             // the peer ended its side after these bytes
};

class ClientStream {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Connects, and for TLS completes the handshake with the certificate
    // checks, before the deadline. A certificate that fails the checks is a
    // connectFailed error whose description says why.
    static std::expected<ClientStream, TcpError> open(std::string_view host, std::uint16_t port, Security security,
                                                      Deadline deadline);

    ClientStream(ClientStream&&) noexcept;
    ClientStream& operator=(ClientStream&&) noexcept;
    ~ClientStream();

    // Writes all of data.
    std::expected<void, TcpError> sendAll(std::span<const std::uint8_t> data, Deadline deadline);

    // Waits for what arrives next, at most `maxBytes` of it. timedOut when
    // nothing came before the deadline; a broken stream is sendFailed.
    std::expected<ReceivedPiece, TcpError> receive(std::size_t maxBytes, Deadline deadline);

    // Ends the connection at once (also done by the destructor).
    void close();

private:
    struct Impl;
    explicit ClientStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace brevanto::net
