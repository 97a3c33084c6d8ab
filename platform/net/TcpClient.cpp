#include "platform/net/TcpClient.h"

#include "platform/net/SocketInternal.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brevanto::net {

namespace detail {

namespace {

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = 0;
};

} // namespace

TcpError timedOut() { return TcpError{TcpFailure::timedOut, "timed out"}; }

int remainingMillis(SteadyClock::time_point deadline) {
    // Rounded up, so a wait never ends just short of the limit.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return 0;
    return static_cast<int>(std::min<long long>(left, 24LL * 3600 * 1000));
}

namespace {

std::string hostText(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return std::string(host);
}

std::expected<std::vector<Address>, TcpError> toAddresses(int rc, addrinfo* list) {
    if (rc != 0) {
        std::string text = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
        return std::unexpected(TcpError{TcpFailure::unreachable, text});
    }
    std::vector<Address> out;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
        Address a;
        std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
        a.length = ai->ai_addrlen;
        a.family = ai->ai_family;
        out.push_back(a);
    }
    freeaddrinfo(list);
    if (out.empty()) return std::unexpected(TcpError{TcpFailure::unreachable, "no address for the host"});
    return out;
}

// Name lookup has no time limit of its own, so a name runs on a helper thread
// that is left to finish on its own when the caller's limit passes first.
std::expected<std::vector<Address>, TcpError> resolve(const std::string& host, std::uint16_t port,
                                                      SteadyClock::time_point deadline) {
    std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) == 0) return toAddresses(0, list);
    if (host.empty()) return std::unexpected(TcpError{TcpFailure::unreachable, "no host"});

    struct Lookup {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
        std::optional<std::expected<std::vector<Address>, TcpError>> result;
    };
    auto lookup = std::make_shared<Lookup>();
    hints.ai_flags = AI_NUMERICSERV;
    std::thread([lookup, host, service, hints] {
        addrinfo* found = nullptr;
        int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        auto addresses = toAddresses(rc, found);
        std::lock_guard lock(lookup->mu);
        lookup->result = std::move(addresses);
        lookup->done = true;
        lookup->cv.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mu);
    if (!lookup->cv.wait_until(lock, deadline, [&] { return lookup->done; })) return std::unexpected(timedOut());
    return std::move(*lookup->result);
}

std::expected<Socket, TcpError> connectOne(const Address& address, SteadyClock::time_point deadline) {
    Socket s(::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (s.fd < 0) return std::unexpected(TcpError{TcpFailure::connectFailed, std::strerror(errno)});
    int rc;
    do {
        rc = ::connect(s.fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return s;
    if (errno != EINPROGRESS) return std::unexpected(TcpError{TcpFailure::unreachable, std::strerror(errno)});
    for (;;) {
        pollfd p{s.fd, POLLOUT, 0};
        int n = ::poll(&p, 1, remainingMillis(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(TcpError{TcpFailure::connectFailed, std::strerror(errno)});
        if (n == 0) return std::unexpected(timedOut());
        break;
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) return std::unexpected(TcpError{TcpFailure::unreachable, std::strerror(err)});
    return s;
}

} // namespace

// The last failure is the one reported.
std::expected<Socket, TcpError> connectTo(std::string_view host, std::uint16_t port,
                                          SteadyClock::time_point deadline) {
    auto addresses = resolve(hostText(host), port, deadline);
    if (!addresses) return std::unexpected(addresses.error());
    TcpError last{TcpFailure::unreachable, "no address for the host"};
    for (const auto& a : *addresses) {
        if (remainingMillis(deadline) == 0) return std::unexpected(timedOut());
        auto s = connectOne(a, deadline);
        if (s) return s;
        last = s.error();
        if (last.kind == TcpFailure::timedOut) return std::unexpected(last);
    }
    return std::unexpected(last);
}

} // namespace detail

std::expected<std::size_t, TcpError> sendAll(std::string_view host, std::uint16_t port,
                                             std::span<const std::uint8_t> data,
                                             std::chrono::milliseconds limit) {
    using namespace detail;
    const auto deadline = SteadyClock::now() + limit;
    auto s = connectTo(host, port, deadline);
    if (!s) return std::unexpected(s.error());
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(s->fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{s->fd, POLLOUT, 0};
            int r = ::poll(&p, 1, remainingMillis(deadline));
            if (r < 0 && errno != EINTR) return std::unexpected(TcpError{TcpFailure::sendFailed, std::strerror(errno)});
            if (r == 0) return std::unexpected(timedOut());
            continue;
        }
        return std::unexpected(TcpError{TcpFailure::sendFailed, std::strerror(n < 0 ? errno : EPIPE)});
    }
    // End the stream after the last byte, then wait until the printer has
    // taken every byte: a printer that resets the connection before that
    // dropped the job, which then has to go again. Anything the printer sends
    // back is read and dropped meanwhile: closing with unread input would
    // reset the connection itself. Once every byte is acknowledged, what the
    // printer does next is its own affair; when the limit passes first, the
    // system goes on sending after the close, as it always has.
    ::shutdown(s->fd, SHUT_WR);
    bool peerClosed = false;
    for (;;) {
        const auto acknowledged = bytesAcknowledged(s->fd);
        if (!acknowledged) break; // no count to wait for
        if (*acknowledged >= sent) break;
        if (!peerClosed) {
            char sink[4096];
            const ssize_t n = ::recv(s->fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n > 0) continue;
            if (n == 0) {
                peerClosed = true;
            } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
                const int err = errno;
                // The count the kernel kept when the connection went down.
                if (bytesAcknowledged(s->fd).value_or(0) >= sent) break;
                return std::unexpected(TcpError{TcpFailure::sendFailed, std::strerror(err)});
            }
        }
        const int left = remainingMillis(deadline);
        if (left == 0) break;
        if (peerClosed) {
            // The stream is closed both ways: poll would report it at once.
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err != 0 &&
                bytesAcknowledged(s->fd).value_or(0) < sent)
                return std::unexpected(TcpError{TcpFailure::sendFailed, std::strerror(err)});
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 5)));
        } else {
            pollfd p{s->fd, POLLIN, 0};
            (void)::poll(&p, 1, std::min(left, 20));
        }
    }
    return sent;
}

bool probe(std::string_view host, std::uint16_t port, std::chrono::milliseconds limit) {
    return detail::connectTo(host, port, detail::SteadyClock::now() + limit).has_value();
}

} // namespace brevanto::net
