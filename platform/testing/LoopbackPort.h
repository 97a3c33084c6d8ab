#pragma once
// A port of its own on 127.0.0.1 for a test's life: refusing connections
// until it listens (a bound TCP socket that does not listen makes Linux
// answer ECONNREFUSED), answering them after. Bound all along, so no other
// test running at the same time takes it meanwhile: a port picked and let go
// could be another test's listener by the time the code under test reaches it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace brevanto::test {

class LoopbackPort {
public:
    // For a server the test starts on the port afterwards, one that sets
    // SO_REUSEADDR on its listener as cupsd does: it may then bind and listen
    // beside this socket, which keeps the port from everybody else until the
    // server has it.
    struct ForAServer {};

    LoopbackPort() : LoopbackPort(false) {}
    explicit LoopbackPort(ForAServer) : LoopbackPort(true) {}
    ~LoopbackPort() { ::close(fd_); }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    bool bound() const { return bound_; }
    bool listen(int backlog = 16) { return ::listen(fd_, backlog) == 0; }
    std::uint16_t port() const { return port_; }
    int fd() const { return fd_; }
    // "127.0.0.1:<port>"
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    explicit LoopbackPort(bool shared) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        if (shared) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        socklen_t length = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    bool bound_ = false;
};

} // namespace brevanto::test
