/*
 * Implements a blocking client stream over plain TCP or OpenSSL. open connects the socket and, for
 * TLS, runs the handshake before a stream is handed out. sendAll and receive then share one
 * pattern: try the operation, and if the socket is not ready, wait in poll until the deadline and
 * try again. Whether Impl holds an SSL object decides which path they take. TLS calls run while
 * SIGPIPE is held off on the thread; plain sends use MSG_NOSIGNAL instead.
 */
#include "platform/net/ClientStream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <optional>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "platform/net/SocketInternal.h"

namespace brevanto::net {

namespace {

using detail::remainingMillis;

struct SSLContextDeleter {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SSLDeleter {
    void operator()(SSL* s) const { SSL_free(s); }
};

// Reports the oldest queued error and empties the thread's queue, so leftovers are not blamed on a
// later operation. An empty queue gives the fallback.
std::string openSSLErrorText(std::string_view fallback) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return std::string(fallback);
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

bool isAddressLiteral(const std::string& host) {
    // Sized for IPv6, 16 bytes, which also has room for the 4 bytes of IPv4.
    unsigned char buf[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buf) == 1 || ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// Gives the name to check the certificate against: "[fe80::1%eth0]" becomes "fe80::1". A percent
// sign is cut only when there is also a colon, so other names keep theirs.
std::string withoutBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // A scope ("%eth0") belongs to the route, not to the certificate.
    if (auto pct = host.find('%'); pct != std::string_view::npos && host.find(':') != std::string_view::npos)
        host = host.substr(0, pct);
    return std::string(host);
}

// Waits until the socket can be read or written, as asked.
std::expected<void, TcpError> waitFor(int fd, short events, ClientStream::Deadline deadline, TcpFailure onError) {
    for (;;) {
        pollfd p{fd, events, 0};
        // The time left is worked out anew on each turn, so interrupting signals do not extend the
        // deadline.
        int n = ::poll(&p, 1, remainingMillis(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(TcpError{onError, std::strerror(errno)});
        if (n == 0) return std::unexpected(detail::timedOut());
        // poll also returns a positive count for a hangup or socket error. That passes as ready,
        // and the caller's next read or write reports what happened.
        return {};
    }
}

// OpenSSL writes to the socket without MSG_NOSIGNAL, and a peer that has
// closed would end the whole process with SIGPIPE. The signal is held off
// on this thread while TLS runs, and one it raised is taken back.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was pending before belongs to someone else, so the destructor must not
        // consume it.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeHeld() {
        if (!wasPending_) {
            const timespec none{0, 0};
            // The zero timeout only collects what is already pending and does not wait. This has
            // to come before the old mask is restored, or the signal would be delivered at that
            // moment.
            while (sigtimedwait(&pipe_, nullptr, &none) > 0) {}
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_{}, old_{};
    bool wasPending_ = false;
};

} // namespace

// Members are destroyed in reverse order, so the SSL object goes first and the socket it uses goes
// last. Keep this order.
struct ClientStream::Impl {
    detail::Socket socket;
    std::unique_ptr<SSL_CTX, SSLContextDeleter> context;
    std::unique_ptr<SSL, SSLDeleter> ssl;

    // One step of a TLS operation that wants the socket: waits for it.
    std::expected<void, TcpError> waitForTLS(int result, Deadline deadline, TcpFailure onError) {
        // SSL_get_error also looks at the thread's error queue and errno, so no other OpenSSL or
        // system call may come between the failed operation and this one.
        switch (SSL_get_error(ssl.get(), result)) {
        case SSL_ERROR_WANT_READ: return waitFor(socket.fd, POLLIN, deadline, onError);
        case SSL_ERROR_WANT_WRITE: return waitFor(socket.fd, POLLOUT, deadline, onError);
        case SSL_ERROR_SYSCALL:
            // Callers set errno to 0 before the operation, so a zero here means the system
            // reported no error of its own.
            if (errno != 0) return std::unexpected(TcpError{onError, std::strerror(errno)});
            return std::unexpected(TcpError{onError, openSSLErrorText("the connection was closed")});
        default: return std::unexpected(TcpError{onError, openSSLErrorText("TLS failure")});
        }
    }

    // Sets up certificate checks before the handshake, because SSL_connect is what applies them.
    // The socket must already be connected.
    std::expected<void, TcpError> startTLS(const std::string& host, Deadline deadline) {
        ERR_clear_error();
        context.reset(SSL_CTX_new(TLS_client_method()));
        if (!context) return std::unexpected(TcpError{TcpFailure::connectFailed, openSSLErrorText("TLS is unavailable")});
        SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
        // Many printers close without a TLS close-notify; their answer is
        // complete all the same.
        SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
        if (SSL_CTX_set_default_verify_paths(context.get()) != 1)
            return std::unexpected(TcpError{TcpFailure::connectFailed, openSSLErrorText("no trust store")});
        ssl.reset(SSL_new(context.get()));
        // SSL_set_fd does not take ownership; the descriptor is still closed by socket.
        if (!ssl || SSL_set_fd(ssl.get(), socket.fd) != 1)
            return std::unexpected(TcpError{TcpFailure::connectFailed, openSSLErrorText("TLS is unavailable")});
        const std::string name = withoutBrackets(host);
        if (isAddressLiteral(name)) {
            // An address is matched against the certificate's IP entries, not its DNS names. No
            // server name is sent on this branch, since the TLS extension for it does not allow
            // address literals.
            if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), name.c_str()) != 1)
                return std::unexpected(TcpError{TcpFailure::connectFailed, "bad address " + name});
        } else {
            // A wildcard must fill its whole label: "*.b.c" can match "a.b.c", but "a*.b.c"
            // cannot.
            SSL_set_hostflags(ssl.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            if (SSL_set1_host(ssl.get(), name.c_str()) != 1 || SSL_set_tlsext_host_name(ssl.get(), name.c_str()) != 1)
                return std::unexpected(TcpError{TcpFailure::connectFailed, "bad host name " + name});
        }
        for (;;) {
            errno = 0;
            int rc = SSL_connect(ssl.get());
            if (rc == 1) return {};
            // Checked before the general error handling so that the caller learns why the
            // certificate was refused. While the handshake merely waits for data the result is
            // still X509_V_OK and the loop goes on.
            if (long verify = SSL_get_verify_result(ssl.get()); verify != X509_V_OK) {
                ERR_clear_error();
                return std::unexpected(TcpError{TcpFailure::connectFailed,
                                                std::string("certificate verify failed: ") +
                                                    X509_verify_cert_error_string(verify)});
            }
            auto waited = waitForTLS(rc, deadline, TcpFailure::connectFailed);
            if (!waited) return std::unexpected(waited.error());
        }
    }
};

ClientStream::ClientStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The special members are defined here, where Impl is complete, because unique_ptr needs that to
// delete it. A moved-from stream has a null impl_, which the methods below check for.
ClientStream::ClientStream(ClientStream&&) noexcept = default;
ClientStream& ClientStream::operator=(ClientStream&&) noexcept = default;
ClientStream::~ClientStream() = default;

std::expected<ClientStream, TcpError> ClientStream::open(std::string_view host, std::uint16_t port,
                                                         Security security, Deadline deadline) {
    // The connection and the handshake share one deadline, so a slow connect leaves less time for
    // TLS.
    auto socket = detail::connectTo(host, port, deadline);
    if (!socket) return std::unexpected(socket.error());
    auto impl = std::make_unique<Impl>();
    impl->socket = std::move(*socket);
    if (security == Security::tls) {
        SigpipeHeld held;
        auto started = impl->startTLS(std::string(host), deadline);
        if (!started) return std::unexpected(started.error());
    }
    return ClientStream(std::move(impl));
}

// Empty data succeeds without touching the socket. A failure can come after part of the data has
// already gone out.
std::expected<void, TcpError> ClientStream::sendAll(std::span<const std::uint8_t> data, Deadline deadline) {
    if (!impl_ || impl_->socket.fd < 0) return std::unexpected(TcpError{TcpFailure::sendFailed, "not connected"});
    std::optional<SigpipeHeld> held;
    if (impl_->ssl) held.emplace();
    std::size_t sent = 0;
    while (sent < data.size()) {
        const std::size_t left = data.size() - sent;
        if (impl_->ssl) {
            errno = 0;
            ERR_clear_error();
            // SSL_write takes an int, so large data goes in pieces of at most 1,048,576 bytes;
            // 2,500,000 bytes take two full pieces and one of 402,848.
            const int chunk = static_cast<int>(std::min<std::size_t>(left, 1 << 20));
            int n = SSL_write(impl_->ssl.get(), data.data() + sent, chunk);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            auto waited = impl_->waitForTLS(n, deadline, TcpFailure::sendFailed);
            if (!waited) return std::unexpected(waited.error());
            // sent has not moved, so the retry passes the same pointer and length, as OpenSSL
            // requires after an unfinished write.
            continue;
        }
        // MSG_DONTWAIT makes a full send buffer return at once, so that the waiting happens in
        // waitFor, under the deadline.
        ssize_t n = ::send(impl_->socket.fd, data.data() + sent, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto waited = waitFor(impl_->socket.fd, POLLOUT, deadline, TcpFailure::sendFailed);
            if (!waited) return std::unexpected(waited.error());
            continue;
        }
        // A return of 0 sets no errno, so EPIPE stands in for it.
        return std::unexpected(TcpError{TcpFailure::sendFailed, std::strerror(n < 0 ? errno : EPIPE)});
    }
    return {};
}

std::expected<ReceivedPiece, TcpError> ClientStream::receive(std::size_t maxBytes, Deadline deadline) {
    if (!impl_ || impl_->socket.fd < 0) return std::unexpected(TcpError{TcpFailure::receiveFailed, "not connected"});
    std::optional<SigpipeHeld> held;
    // Reading needs the guard too, because SSL_read may write protocol records to the socket.
    if (impl_->ssl) held.emplace();
    ReceivedPiece piece;
    // At least one byte is asked for even when maxBytes is 0, since a zero-length recv would
    // return 0 and look like the peer closing.
    piece.bytes.resize(std::max<std::size_t>(maxBytes, 1));
    for (;;) {
        if (impl_->ssl) {
            errno = 0;
            ERR_clear_error();
            const int want = static_cast<int>(std::min<std::size_t>(piece.bytes.size(), 1 << 20));
            int n = SSL_read(impl_->ssl.get(), piece.bytes.data(), want);
            if (n > 0) {
                piece.bytes.resize(static_cast<std::size_t>(n));
                return piece;
            }
            // The end of a TLS stream. With the option set in startTLS, a peer that drops the
            // connection without a close-notify arrives here as well, instead of as an error.
            if (SSL_get_error(impl_->ssl.get(), n) == SSL_ERROR_ZERO_RETURN) {
                piece.bytes.clear();
                piece.closed = true;
                return piece;
            }
            auto waited = impl_->waitForTLS(n, deadline, TcpFailure::receiveFailed);
            if (!waited) return std::unexpected(waited.error());
            continue;
        }
        ssize_t n = ::recv(impl_->socket.fd, piece.bytes.data(), piece.bytes.size(), MSG_DONTWAIT);
        if (n > 0) {
            piece.bytes.resize(static_cast<std::size_t>(n));
            return piece;
        }
        // An orderly close by the peer is a result with closed set and no bytes, not an error.
        if (n == 0) {
            piece.bytes.clear();
            piece.closed = true;
            return piece;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            auto waited = waitFor(impl_->socket.fd, POLLIN, deadline, TcpFailure::receiveFailed);
            if (!waited) return std::unexpected(waited.error());
            continue;
        }
        return std::unexpected(TcpError{TcpFailure::receiveFailed, std::strerror(errno)});
    }
}

void ClientStream::close() {
    if (!impl_) return;
    // The SSL object is freed before the socket closes, so it never refers to a descriptor number
    // that has been given to something else.
    impl_->ssl.reset();
    impl_->context.reset();
    impl_->socket.close();
}

} // namespace brevanto::net
