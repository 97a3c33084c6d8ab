/*
 * Serves canned HTTP answers to a test from a background thread. The constructor binds the port
 * and starts the thread; the test registers replies and asks for addresses, while the thread takes
 * one connection after another, records the path asked for and sends the matching reply. Routes
 * and recorded requests are shared between the two threads under one mutex. The destructor raises
 * a flag that the thread looks at between connections, then joins it.
 */
#pragma once
// A small HTTP/1.0 server on 127.0.0.1 and a port the system picks, for
// download tests: each path answers with the status, headers and body the
// test gave it, anything else with 404. One connection at a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brevanto::test {

// A listening TCP socket on 127.0.0.1 and a port the system picks.
inline int listenOnLoopback(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, backlog);
    // The port was bound as 0, so the number the system chose has to be read back before it can be
    // handed out.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

class LoopbackHTTPServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::vector<std::string> headers; // "Location: /x"
    };

    LoopbackHTTPServer() {
        fd_ = listenOnLoopback(16, port_);
        thread_ = std::thread([this] { serve(); });
    }
    // Joins before closing, so the thread never polls or accepts on a closed descriptor. An idle
    // thread sees the flag within about 50 ms, the length of its poll.
    ~LoopbackHTTPServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

    // A second reply for the same path replaces the first, also while the server runs. The path is
    // matched against the whole request target, query included.
    void route(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(reply);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 2000) <= 0) break;
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // For "GET /x HTTP/1.0" start is 4 and the next space is at 6, which gives "/x". The
            // method is not looked at.
            const std::size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            Reply reply{404, "Not found", {}};
            {
                // The reply is copied under the lock and sent after it is released, so a slow
                // client does not hold up the test's own calls.
                std::lock_guard lock(mutex_);
                requests_.push_back(path);
                if (auto it = routes_.find(path); it != routes_.end()) reply = it->second;
            }
            std::string answer = "HTTP/1.0 " + std::to_string(reply.status) + " X\r\nContent-Length: " +
                                 std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
            for (const auto& h : reply.headers) answer += h + "\r\n";
            answer += "\r\n" + reply.body;
            std::size_t sent = 0;
            while (sent < answer.size()) {
                // A send may take just part of the answer, so the loop goes on from there.
                // MSG_NOSIGNAL makes a client that hung up an error here rather than a SIGPIPE.
                const ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Reply> routes_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace brevanto::test
