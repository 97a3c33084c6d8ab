#pragma once
// One loopback connection served by a script of the test: the peer side of
// a protocol, written out step by step, for answers no real printer gives on
// demand (refusals, silence, an early close, odd HTTP).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "DeliveryTestSupport.h"

namespace brevanto::server::testsupport {

class PeerConnection {
public:
    explicit PeerConnection(int fd) : fd_(fd) {}
    int fd() const { return fd_; }
    // Bytes up to and including `end`, or none when it never came within 5 s.
    std::optional<std::string> readThrough(char end) {
        std::string out;
        char c;
        while (readByte(c)) {
            out.push_back(c);
            if (c == end) return out;
        }
        return std::nullopt;
    }
    std::optional<std::string> readExactly(std::size_t n) {
        std::string out;
        char c;
        while (out.size() < n && readByte(c)) out.push_back(c);
        if (out.size() < n) return std::nullopt;
        return out;
    }
    // Everything until the other side closes (or 5 s of silence).
    std::string readToEnd() {
        std::string out;
        char c;
        while (readByte(c)) out.push_back(c);
        return out;
    }
    void write(std::string_view bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

private:
    bool readByte(char& c) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        return ::recv(fd_, &c, 1, 0) == 1;
    }
    int fd_;
};

class ScriptedPeer {
public:
    // Serves the first connection with `script`; the connection closes when
    // the script returns.
    explicit ScriptedPeer(std::function<void(PeerConnection&)> script) {
        port_.listen();
        thread_ = std::thread([this, script = std::move(script)] {
            pollfd p{port_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) return;
            const int c = ::accept4(port_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            PeerConnection connection(c);
            script(connection);
            ::close(c);
        });
    }
    ~ScriptedPeer() { finish(); }
    std::uint16_t port() const { return port_.port(); }
    // Waits for the script to end.
    void finish() {
        if (thread_.joinable()) thread_.join();
    }

private:
    LoopbackPort port_;
    std::thread thread_;
};

} // namespace brevanto::server::testsupport
