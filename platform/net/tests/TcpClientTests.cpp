/*
 * Runs net::sendAll and net::probe against real loopback sockets and checks the result, the error
 * kind and text, and often the time taken. A test binds a socket to a free port, decides whether
 * it listens, and passes that port to the client. Where the peer must read, a second thread plays
 * the receiver while the test's own thread sends. That thread is joined before the outcome is
 * asserted, because a failing ASSERT returns from the test and destroying a joinable std::thread
 * ends the process. The join also makes the received bytes safe to compare.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/net/TcpClient.h"

using namespace brevanto;
using namespace std::chrono_literals;

namespace {

// A socket bound to a free loopback port; listening or not, as the case needs.
struct LoopbackSocket {
    // Stays or becomes -1 when the socket cannot be created or bound, so a test can tell that an
    // address family is missing.
    int fd = -1;
    // In host byte order; 0 until the bind has succeeded.
    std::uint16_t port = 0;
    explicit LoopbackSocket(int family = AF_INET) {
        // The result needs no check here: with -1 the bind below fails too and takes the same
        // early return.
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (family == AF_INET) {
            // The port is left at zero, which lets the kernel pick a free one.
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) { ::close(fd); fd = -1; return; }
        } else {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) { ::close(fd); fd = -1; return; }
        }
        sockaddr_storage got{};
        socklen_t len = sizeof got;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&got), &len);
        // The kernel chose the port during bind, so it has to be read back, from the field that
        // fits the family.
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&got)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&got)->sin6_port);
    }
    ~LoopbackSocket() { if (fd >= 0) ::close(fd); }
};

// Accepts one connection and reads it to the end.
std::thread receiveOne(int listenFd, std::vector<std::uint8_t>& into) {
    // The thread writes through a reference to the caller's vector, so the caller must join it
    // before reading or destroying that vector. Accept blocks, so the join returns only once some
    // client has connected and closed.
    return std::thread([listenFd, &into] {
        int c = ::accept(listenFd, nullptr, nullptr);
        if (c < 0) return;
        std::uint8_t buf[65536];
        ssize_t n;
        while ((n = ::read(c, buf, sizeof buf)) > 0) into.insert(into.end(), buf, buf + n);
        ::close(c);
    });
}

std::vector<std::uint8_t> randomBytes(std::size_t n) {
    // The fixed seed gives the same bytes on every run, so a mismatch can be reproduced.
    std::mt19937 rng(42);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

} // namespace

TEST(TcpClient, SendsEveryByteToALoopbackListener) {
    LoopbackSocket listener;
    ASSERT_EQ(::listen(listener.fd, 4), 0);
    std::vector<std::uint8_t> received;
    auto reader = receiveOne(listener.fd, received);
    // 3145745 bytes: 48 full 64 KiB buffers and 17 bytes more, so the job spans many reads and
    // ends on a partial one.
    auto data = randomBytes(3 * 1024 * 1024 + 17);
    auto r = net::sendAll("127.0.0.1", listener.port, data, 20s);
    reader.join();
    ASSERT_TRUE(r) << r.error().description;
    EXPECT_EQ(*r, data.size());
    EXPECT_EQ(received, data);
}

TEST(TcpClient, NamesAndBracketedIPv6LiteralsConnect) {
    LoopbackSocket listener;
    ASSERT_EQ(::listen(listener.fd, 4), 0);
    std::vector<std::uint8_t> received;
    auto reader = receiveOne(listener.fd, received);
    std::vector<std::uint8_t> data = {'^', 'X', 'A'};
    auto r = net::sendAll("localhost", listener.port, data, 20s);
    // localhost may resolve to ::1 first; unblock the reader in any case.
    if (!r) { int c = ::socket(AF_INET, SOCK_STREAM, 0); sockaddr_in a{}; a.sin_family = AF_INET;
              a.sin_port = htons(listener.port); a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
              ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a); ::close(c); }
    reader.join();
    ASSERT_TRUE(r) << r.error().description;
    EXPECT_EQ(received, data);

    LoopbackSocket v6(AF_INET6);
    // Skipping leaves the test here; the localhost half has already been checked by then.
    if (v6.fd < 0) GTEST_SKIP() << "no IPv6 loopback";
    ASSERT_EQ(::listen(v6.fd, 4), 0);
    std::vector<std::uint8_t> received6;
    auto reader6 = receiveOne(v6.fd, received6);
    auto r6 = net::sendAll("[::1]", v6.port, data, 20s);
    reader6.join();
    ASSERT_TRUE(r6) << r6.error().description;
    EXPECT_EQ(received6, data);
}

TEST(TcpClient, RefusedPortIsUnreachableAtOnce) {
    LoopbackSocket bound; // bound but not listening: connections are refused
    std::vector<std::uint8_t> data = {1, 2, 3};
    auto start = std::chrono::steady_clock::now();
    auto r = net::sendAll("127.0.0.1", bound.port, data, 20s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, net::TcpFailure::unreachable);
    EXPECT_EQ(r.error().description, "Connection refused");
    // Far below the 20 s limit, which shows that a refusal is reported at once and not retried
    // until time runs out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(net::probe("127.0.0.1", bound.port, 2s));
}

TEST(TcpClient, ListenerThatNeverReadsRunsIntoTheLimit) {
    LoopbackSocket listener;
    ASSERT_EQ(::listen(listener.fd, 4), 0); // never accepted, never read
    // 64 MiB is more than the socket buffers take by default, so with no reader the send must
    // stall.
    std::vector<std::uint8_t> data(64 * 1024 * 1024, 0x55);
    auto start = std::chrono::steady_clock::now();
    auto r = net::sendAll("127.0.0.1", listener.port, data, 300ms);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, net::TcpFailure::timedOut);
    EXPECT_EQ(r.error().description, "timed out");
    // The lower bound shows the full limit was used; the upper one leaves room for a busy machine.
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 10s);
}

TEST(TcpClient, SmallJobToAListenerThatNeverReadsStillSucceeds) {
    // The system takes the bytes; nothing is awaited from the printer.
    LoopbackSocket listener;
    ASSERT_EQ(::listen(listener.fd, 4), 0);
    // 1000 bytes fit in the socket buffers, and the kernel completes the handshake and
    // acknowledges them without any accept.
    std::vector<std::uint8_t> data(1000, 'z');
    auto r = net::sendAll("127.0.0.1", listener.port, data, 2s);
    ASSERT_TRUE(r) << r.error().description;
    EXPECT_EQ(*r, 1000u);
}

// Printers that end the connection in their own ways once the job has come
// in. A reset before every byte was acknowledged means the job was dropped: a
// failed send, which delivery tries again.
TEST(TcpClient, APrinterThatResetsBeforeTakingEveryByteFailsTheSend) {
    struct Case {
        const char* what;
        int readFirst;   // bytes the printer reads before it ends; -1: all of them
        bool reset;      // ends with a reset (else an orderly close)
        bool delivered;
    };
    const Case cases[] = {
        {"resets without reading", 0, true, false},
        {"reads a little, then resets", 1000, true, false},
        {"reads everything, then closes", -1, false, true},
    };
    const std::vector<std::uint8_t> data = randomBytes(8 * 1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackSocket listener;
        // A small window: most of the job stays unacknowledged until read.
        const int small = 1024;
        // Set before listen, because accepted sockets inherit the size and the window is
        // negotiated during the handshake.
        ASSERT_EQ(::setsockopt(listener.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
        ASSERT_EQ(::listen(listener.fd, 4), 0);
        std::thread printer([&] {
            const int conn = ::accept(listener.fd, nullptr, nullptr);
            if (conn < 0) return;
            // Matters most when readFirst is 0: no read follows, so this wait alone holds the
            // reset back until data is there.
            pollfd p{conn, POLLIN, 0};
            (void)::poll(&p, 1, 10000); // the job has begun to arrive
            std::uint8_t buf[4096];
            std::size_t read = 0;
            // For -1 this is 8193, one more than the 8192-byte job, so the count is never reached
            // and the loop ends only when read reports end of stream or an error. The sender must
            // therefore finish its side for the orderly case to complete. With 1000 the reads are
            // capped at exactly that many bytes, and with 0 the loop is skipped.
            const std::size_t wanted = c.readFirst < 0 ? data.size() + 1 : std::size_t(c.readFirst);
            while (read < wanted) {
                const ssize_t n = ::read(conn, buf, std::min(sizeof buf, wanted - read));
                if (n <= 0) break;
                read += std::size_t(n);
            }
            if (c.reset) {
                // Linger switched on with zero seconds makes close send a reset in place of the
                // orderly end.
                const linger hard{1, 0};
                ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
            ::close(conn);
        });
        auto r = net::sendAll("127.0.0.1", listener.port, data, 20s);
        printer.join();
        if (c.delivered) {
            ASSERT_TRUE(r) << r.error().description;
            EXPECT_EQ(*r, data.size());
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, net::TcpFailure::sendFailed);
            EXPECT_EQ(r.error().description, "Connection reset by peer");
        }
    }
}

TEST(TcpClient, ProbeReadyRefusedAndTimeout) {
    LoopbackSocket listener;
    ASSERT_EQ(::listen(listener.fd, 4), 0);
    // Nobody accepts here; a handshake completed by the kernel is enough for the probe.
    EXPECT_TRUE(net::probe("127.0.0.1", listener.port, 2s));

    LoopbackSocket refused;
    EXPECT_FALSE(net::probe("127.0.0.1", refused.port, 2s));

    // A listener whose accept queue is full drops new handshakes, so the
    // probe waits until its limit.
    LoopbackSocket full;
    // Even a backlog of 0 can admit a connection, so several fillers are used to take up the room.
    ASSERT_EQ(::listen(full.fd, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so a connect that finds the queue full returns instead of hanging the
        // test.
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(full.port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(c);
    }
    // Gives the fillers' handshakes time to settle before the probe is timed.
    std::this_thread::sleep_for(100ms);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(net::probe("127.0.0.1", full.port, 400ms));
    auto took = std::chrono::steady_clock::now() - start;
    // Tells a probe that waited out its limit from one that was refused, since both return false.
    EXPECT_GE(took, 400ms);
    EXPECT_LT(took, 5s);
    for (int c : fillers) ::close(c);
}
