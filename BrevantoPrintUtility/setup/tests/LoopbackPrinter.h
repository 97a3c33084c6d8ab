/*
 * Plays the printer's side of one connection on a thread of its own. The constructor binds and
 * listens before it starts the thread, so a sender can connect to port() straight away. The mode
 * decides what run() does with the accepted connection, and the destructor ends the thread through
 * stop_ before it closes the listening socket.
 */
#pragma once
// A printer's raw port on loopback for the test label's tests: it accepts
// one connection and keeps what it receives, or resets it at once, or never
// reads (with a small window, so the sender's writes stall quickly).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace brevanto::utility::test {

class LoopbackPrinter {
public:
    enum class Mode { capture, closeAtOnce, neverRead };

    explicit LoopbackPrinter(Mode mode, bool ipv6 = false) : mode_(mode) {
        fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (ipv6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            // After a failed bind, port() stays 0 and no thread runs; a test can check for that
            // where IPv6 is absent.
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        }
        // Set before listen, because an accepted connection takes its buffer size from the
        // listening socket.
        if (mode_ == Mode::neverRead) {
            // A small window, so the sender's writes stall quickly.
            int small = 4096;
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        ::listen(fd_, 1);
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &len);
        // The address was bound with port 0, so the system chose a free port, which is read back
        // here.
        port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackPrinter() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }
    // Waits for run() to end, in capture mode when the sender closes. After the join no other
    // thread touches bytes_, so it needs no lock. Call it once a sender has connected.
    std::vector<std::uint8_t> received() {
        if (thread_.joinable()) thread_.join();
        return bytes_;
    }
    int connections() const { return connections_; }

private:
    void run() {
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms limit lets the loop notice stop_ when nobody connects.
        while (!stop_ && ::poll(&p, 1, 50) == 0) {}
        if (stop_) return;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        ++connections_;
        if (mode_ == Mode::closeAtOnce) {
            linger hard{1, 0}; // a reset, not a polite end
            ::setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::close(c);
            return;
        }
        if (mode_ == Mode::neverRead) {
            while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::close(c);
            return;
        }
        std::uint8_t buffer[65536];
        for (;;) {
            const ssize_t n = ::read(c, buffer, sizeof buffer);
            // 0 is the sender's normal close, a negative value an error; both end the capture.
            if (n <= 0) break;
            bytes_.insert(bytes_.end(), buffer, buffer + n);
        }
        ::close(c);
    }

    Mode mode_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::vector<std::uint8_t> bytes_;
};

} // namespace brevanto::utility::test
