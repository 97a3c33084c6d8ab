#pragma once
// Plain blocking sockets for the tests that talk to a listener.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace brevanto::ipp::testclient {

// A connected TCP socket, or -1.
inline int connectTo(const char* ipv4, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ipv4, &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `request`, then reads until the peer closes (or 5 s of silence) and
// closes the socket.
inline std::string sendAndReadToEnd(int fd, const std::string& request) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string all;
    char buf[65536];
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        all.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return all;
}

// Sends all of `bytes`; false when the connection broke.
inline bool sendAll(int fd, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The body of the next HTTP reply on a keep-alive connection (framed by its
// Content-Length); "" when none came within `timeoutMs` of silence or the
// peer closed first.
inline std::string readReplyBody(int fd, int timeoutMs) {
    std::string reply;
    char buf[8192];
    std::size_t bodyAt = std::string::npos, length = 0;
    while (bodyAt == std::string::npos || reply.size() < bodyAt + length) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return {};
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return {};
        reply.append(buf, static_cast<std::size_t>(n));
        if (bodyAt == std::string::npos) {
            const auto end = reply.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            bodyAt = end + 4;
            const auto cl = reply.find("Content-Length: ");
            if (cl == std::string::npos || cl > end) return {};
            length = static_cast<std::size_t>(std::atol(reply.c_str() + cl + 16));
        }
    }
    return reply.substr(bodyAt, length);
}

} // namespace brevanto::ipp::testclient
