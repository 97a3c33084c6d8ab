#pragma once
// An HTTP/1.1 server on an event-loop group: one TCP listener, and on every
// accepted connection a request decoder, a response encoder and pipelining
// assistance that hands the handler one request at a time and holds back the
// next one until the current one is answered. Chunked bodies are decoded,
// "Expect: 100-continue" is answered, bodies beyond the cap get 413 and
// malformed requests 400 (both close the connection). What clients may hold
// is bounded: heads, bodies in flight, time without progress, connections.
#include "platform/net/EventLoopGroup.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brevanto::net {

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequestHead {
    std::string method;  // "POST", "GET", ...
    std::string target;  // the request target as received ("/ipp/print/x")
    int versionMajor = 1;
    int versionMinor = 1;
    HTTPHeaders headers; // in order, names as received
    // The first value of the header `name` (compared without case).
    std::optional<std::string> firstHeader(std::string_view name) const;
};

struct HTTPBodyChunk {
    std::string_view bytes; // valid only during the call
};

struct HTTPRequestEnd {};

using HTTPServerRequestPart = std::variant<HTTPRequestHead, HTTPBodyChunk, HTTPRequestEnd>;

struct HTTPResponse {
    int status = 200;
    HTTPHeaders headers; // Content-Length is added when missing
    std::string body;
};

// The connection as its handler sees it. Used only on the connection's own
// event-loop thread.
class HTTPChannel {
public:
    virtual ~HTTPChannel() = default;
    // The peer's IP address as text ("192.0.2.7"); nullopt without one.
    virtual std::optional<std::string> remoteAddress() const = 0;
    // Writes the whole response to the current request (head, body, end) and
    // flushes it. Keep-alive and HEAD framing are the channel's business.
    virtual void writeResponse(HTTPResponse response) = 0;
    // For a request answered after channelRead has returned (its work done
    // on another thread): a function that may be called once, from any
    // thread, and writes the response on the connection's own loop. Until
    // then the connection takes no further request, so replies keep their
    // order. A connection closed meanwhile drops the response.
    virtual std::function<void(HTTPResponse)> deferredResponder() = 0;
};

// The last stage of a connection's pipeline; one instance per connection.
class HTTPRequestHandler {
public:
    virtual ~HTTPRequestHandler() = default;
    // Each request arrives as its head, zero or more body chunks, its end.
    virtual void channelRead(HTTPChannel& channel, const HTTPServerRequestPart& part) = 0;
};

struct HTTPServerOptions {
    std::string host = "0.0.0.0"; // numeric IPv4 or IPv6 address
    std::uint16_t port = 0;       // 0 picks a free port (see HTTPServer::port)
    int backlog = 256;
    bool reuseAddress = true;     // on the listener and the accepted sockets
    std::size_t maxBodyBytes = std::size_t{512} * 1024 * 1024;
    // What a client may hold of the server, each past its limit answered and
    // closed: the head of one request (target, header names and values
    // together; 431); the bodies of every request not answered yet, across
    // all connections, counted as they arrive (503).
    std::size_t maxHeadBytes = 64 * 1024;
    std::size_t maxBodyBytesInFlight = std::size_t{1024} * 1024 * 1024;
    // A request's head must be complete this long after its first byte
    // (408); a connection waiting for its next request, or for more of a
    // body, is closed after this long without a byte.
    std::chrono::milliseconds headTimeout{30'000};
    std::chrono::milliseconds idleTimeout{60'000};
    // Accepting pauses while this many connections are open; 0 takes the
    // descriptor limit less a reserve for the server's own files, at most 4096.
    std::size_t maxConnections = 0;
    // Called on the new connection's loop thread for every accepted connection.
    std::function<std::unique_ptr<HTTPRequestHandler>()> makeHandler;
};

struct NetError {
    int code = 0;         // errno-style value
    std::string message;  // "Address already in use"
};

class HTTPServer {
public:
    // Binds and listens; fails when the address cannot be bound. Clients
    // that connect wait in the backlog until start().
    static std::expected<std::unique_ptr<HTTPServer>, NetError> bind(EventLoopGroup& group,
                                                                     HTTPServerOptions options);
    ~HTTPServer(); // closes
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    std::uint16_t port() const; // the bound port

    // Starts accepting connections. Idempotent.
    void start();

    // Stops accepting and closes every connection. Any thread; idempotent.
    void close();
    // Blocks until close() has completed.
    void waitUntilClosed();

    struct Impl;

private:
    explicit HTTPServer(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

} // namespace brevanto::net
