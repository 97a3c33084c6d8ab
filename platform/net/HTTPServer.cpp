/*
 * Accepts TCP connections on the group's first loop, spreads them over the loops and speaks HTTP/1
 * on each. Bytes read collect in a pending buffer, llhttp turns them into head, body and end parts
 * for the handler, and responses leave through an outbox, one write at a time. The parser pauses
 * at the end of a request and resumes once it is answered, which keeps pipelined replies in order.
 * Connections share the server's connection cap and body budget. An orderly close flushes,
 * half-closes and drains; a shutdown or a broken connection closes the socket at once.
 */
#include "platform/net/HTTPServer.h"

#include "platform/net/EventLoopGroupImpl.h"
#include "platform/text/Numbers.h"

#include <llhttp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <future>
#include <set>

namespace brevanto::net {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool hasHeader(const HTTPHeaders& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (equalsIgnoringCase(n, name)) return true;
    return false;
}

std::string_view reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 417: return "Expectation Failed";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Other codes still get a well-formed status line: 201 goes out as "HTTP/1.1 201 Status".
    default: return "Status";
    }
}

// How long a closing connection keeps draining what the client still sends,
// so that the final response is not destroyed by a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);

// A connection's read buffer starts small and doubles while reads fill it:
// thousands of idle connections then take little memory, a fast upload
// still reads in large pieces.
constexpr std::size_t kFirstReadBuffer = 4 * 1024;
constexpr std::size_t kLargestReadBuffer = 64 * 1024;

// Descriptors kept for the server's own files (its configuration, the
// spool) when the connection cap comes from the descriptor limit.
constexpr std::size_t kReservedDescriptors = 64;

// Derives the cap from the soft descriptor limit, as each connection takes one descriptor. A limit
// of 1024 gives 1024 - 64 = 960; a limit of 100 is not above 128, so half of it, 50, is used. The
// result stays within 1 to 4096, and a limit that cannot be read counts as 1024.
std::size_t defaultMaxConnections() {
    rlimit limit{};
    std::size_t soft = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        soft = static_cast<std::size_t>(limit.rlim_cur);
    else if (limit.rlim_cur == RLIM_INFINITY)
        soft = 4096 + kReservedDescriptors;
    const std::size_t usable = soft > 2 * kReservedDescriptors ? soft - kReservedDescriptors : soft / 2;
    return std::clamp<std::size_t>(usable, 1, 4096);
}

} // namespace

std::optional<std::string> HTTPRequestHead::firstHeader(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (equalsIgnoringCase(n, name)) return v;
    return std::nullopt;
}

class Connection;

// Held by shared pointers in the HTTPServer, its connections and queued callbacks, so it can
// outlive the HTTPServer object. `mu` guards closed, started, acceptPaused and connections, which
// are used from several threads.
struct HTTPServer::Impl : std::enable_shared_from_this<HTTPServer::Impl> {
    EventLoopGroup::Impl& group;
    HTTPServerOptions options;
    asio::ip::tcp::acceptor acceptor;
    std::uint16_t boundPort = 0;

    std::mutex mu;
    std::condition_variable cv;
    bool closed = false;
    bool started = false;
    bool acceptPaused = false; // at the connection cap; guarded by mu
    // Each connection holds the server in turn, so an entry must be taken out, by remove() or
    // close(), to break the reference cycle.
    std::set<std::shared_ptr<Connection>> connections;
    std::atomic<std::size_t> bodyBytesInFlight{0};

    Impl(EventLoopGroup::Impl& g, HTTPServerOptions o)
        : group(g), options(std::move(o)), acceptor(g.first()) {
        if (options.maxConnections == 0) options.maxConnections = defaultMaxConnections();
        // One body the cap allows must fit the budget of all of them.
        options.maxBodyBytesInFlight = std::max(options.maxBodyBytesInFlight, options.maxBodyBytes);
    }

    void accept();
    // Runs on the leaving connection's loop. Clearing acceptPaused under the lock makes sure that
    // two connections leaving together restart accepting only once; the post moves that restart to
    // the acceptor's loop. After close() has emptied the set, the erase finds nothing.
    void remove(const std::shared_ptr<Connection>& c) {
        bool resume = false;
        {
            std::lock_guard lock(mu);
            connections.erase(c);
            if (acceptPaused && !closed && connections.size() < options.maxConnections) {
                acceptPaused = false;
                resume = true;
            }
        }
        if (resume) asio::post(acceptor.get_executor(), [self = shared_from_this()] { self->accept(); });
    }

    // Counts `n` more body bytes in flight; false, counting nothing, past the budget.
    bool takeBodyBytes(std::size_t n) {
        std::size_t current = bodyBytesInFlight.load();
        do {
            // Subtracting from the budget, not adding to `current`, keeps the sum from
            // overflowing. With a budget of 1000 and 900 taken, 100 more pass (900 > 900 is false)
            // and 101 fail (900 > 899). A failed exchange reloads `current`, so the test is
            // repeated on the fresh value.
            if (n > options.maxBodyBytesInFlight || current > options.maxBodyBytesInFlight - n) return false;
        } while (!bodyBytesInFlight.compare_exchange_weak(current, current + n));
        return true;
    }
    // Giving back more than was taken would wrap the unsigned count and make later bodies fail the
    // budget.
    void giveBackBodyBytes(std::size_t n) { bodyBytesInFlight.fetch_sub(n); }
};

// One accepted connection, living on one loop. Every member is touched on
// that loop's thread only.
class Connection final : public std::enable_shared_from_this<Connection>, public HTTPChannel {
public:
    Connection(asio::ip::tcp::socket socket, std::shared_ptr<HTTPServer::Impl> server)
        : socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          deadline_(socket_.get_executor()),
          server_(std::move(server)),
          readBuffer_(kFirstReadBuffer) {
        llhttp_settings_init(&settings_);
        settings_.on_message_begin = &Connection::onMessageBegin;
        settings_.on_url = &Connection::onURL;
        settings_.on_header_field = &Connection::onHeaderField;
        settings_.on_header_value = &Connection::onHeaderValue;
        settings_.on_headers_complete = &Connection::onHeadersComplete;
        settings_.on_body = &Connection::onBody;
        settings_.on_message_complete = &Connection::onMessageComplete;
        // The parser keeps a pointer to settings_ and, through `data`, one to this object, so both
        // must stay at the same address while it is in use.
        llhttp_init(&parser_, HTTP_REQUEST, &settings_);
        parser_.data = this;
        asio::error_code ec;
        socket_.set_option(asio::socket_base::reuse_address(server_->options.reuseAddress), ec);
        // Sends small responses at once instead of holding them back to fill a segment. A failure
        // to set either option is ignored, as the connection works without it.
        socket_.set_option(asio::ip::tcp::no_delay(true), ec);
        auto remote = socket_.remote_endpoint(ec);
        if (!ec) remoteAddress_ = remote.address().to_string();
    }

    void start() {
        if (server_->options.makeHandler) handler_ = server_->options.makeHandler();
        // Set before the first read, so that a client which connects and sends nothing also runs
        // into the idle limit.
        waitForNextRequest();
        readMore();
    }

    // Closes at once (server shutdown).
    void abort() {
        asio::error_code ec;
        timer_.cancel();
        deadline_.cancel();
        socket_.close(ec);
        finished();
    }

    asio::any_io_executor executor() { return socket_.get_executor(); }

    std::optional<std::string> remoteAddress() const override { return remoteAddress_; }

    // The returned function captures the request's number and posts to the loop, where the number
    // is compared again. If the responder of request 3 is called a second time while request 4 is
    // current, 3 != 4 drops it; before request 4 begins, responded_ stops it in writeResponse().
    std::function<void(HTTPResponse)> deferredResponder() override {
        // Weak, so that a responder still held by a worker does not keep a closed connection
        // alive.
        std::weak_ptr<Connection> weak = weak_from_this();
        return [weak, executor = socket_.get_executor(), request = requestNumber_](HTTPResponse response) {
            asio::post(executor, [weak, request, response = std::move(response)]() mutable {
                auto self = weak.lock();
                // Another request by now would mean this one was answered already.
                if (!self || self->requestNumber_ != request) return;
                self->writeResponse(std::move(response));
            });
        };
    }

    // Queues the response, then either starts closing or lets the next request in. The body budget
    // is given back here, since the request no longer counts as unanswered.
    void writeResponse(HTTPResponse response) override {
        if (closing_ || responded_) return; // one response per request
        responded_ = true;
        giveBackBody();
        // A response sent before the request has ended leaves body bytes unread on the stream, so
        // the connection cannot be reused and closes.
        const bool keepAlive = messageComplete_ ? keepAlive_ : false;
        queueResponse(response, keepAlive);
        if (!keepAlive) {
            closeAfterWrites();
            return;
        }
        if (messageComplete_) waitForNextRequest();
        if (awaitingResponse_) {
            awaitingResponse_ = false;
            // When answered from within the end callback the parse loop
            // continues by itself; otherwise resume it from the loop.
            if (!deliveringEnd_) {
                asio::post(socket_.get_executor(), [self = shared_from_this()] {
                    llhttp_resume(&self->parser_);
                    self->parseAvailable();
                });
            }
        }
    }

private:
    static Connection& self(llhttp_t* p) { return *static_cast<Connection*>(p->data); }

    // Resets the state kept per request and starts the head limit. Reads do not renew that limit,
    // so a client sending one byte at a time must still finish its head within headTimeout.
    static int onMessageBegin(llhttp_t* p) {
        auto& c = self(p);
        c.head_ = HTTPRequestHead{};
        ++c.requestNumber_;
        c.field_.clear();
        c.value_.clear();
        c.inValue_ = false;
        c.bodyBytes_ = 0;
        c.headBytes_ = 0;
        c.responded_ = false;
        c.messageComplete_ = false;
        c.setDeadline(Phase::head);
        return 0;
    }
    // False (after the 431) once the head has grown past its limit.
    bool countHead(std::size_t n) {
        // The count covers the target and the header names and values, across however many pieces
        // the parser hands over. Exactly maxHeadBytes is still accepted.
        headBytes_ += n;
        if (headBytes_ <= server_->options.maxHeadBytes) return true;
        reject(431);
        return false;
    }
    static int onURL(llhttp_t* p, const char* at, std::size_t n) {
        auto& c = self(p);
        if (!c.countHead(n)) return -1;
        c.head_.target.append(at, n);
        return 0;
    }
    static int onHeaderField(llhttp_t* p, const char* at, std::size_t n) {
        auto& c = self(p);
        if (!c.countHead(n)) return -1;
        // A name starting after a value means that the previous pair is complete. For "Host: a"
        // and "Accept: b", the pair Host/a is stored when "Accept" begins. A name may come in
        // several pieces, so inValue_ tells a continued name from a new one.
        if (c.inValue_) {
            c.head_.headers.emplace_back(std::move(c.field_), std::move(c.value_));
            c.field_.clear();
            c.value_.clear();
            c.inValue_ = false;
        }
        c.field_.append(at, n);
        return 0;
    }
    static int onHeaderValue(llhttp_t* p, const char* at, std::size_t n) {
        auto& c = self(p);
        if (!c.countHead(n)) return -1;
        c.inValue_ = true;
        c.value_.append(at, n);
        return 0;
    }
    static int onHeadersComplete(llhttp_t* p) {
        auto& c = self(p);
        // No further name follows the last header, so its pair is stored here.
        if (!c.field_.empty() || c.inValue_) c.head_.headers.emplace_back(std::move(c.field_), std::move(c.value_));
        c.field_.clear();
        c.value_.clear();
        c.inValue_ = false;
        c.head_.method = llhttp_method_name(static_cast<llhttp_method_t>(llhttp_get_method(p)));
        c.head_.versionMajor = llhttp_get_http_major(p);
        c.head_.versionMinor = llhttp_get_http_minor(p);
        // Kept apart because the method moves to the handler with head_ below, while
        // queueResponse() still needs to know whether to leave out the body.
        c.isHeadRequest_ = c.head_.method == "HEAD";

        const bool hasLength = (p->flags & F_CONTENT_LENGTH) != 0;
        // A declared length over the cap is refused before the body is sent. This stands ahead of
        // the Expect check, so such a client is not told to continue first. A chunked body
        // declares no length and is measured in onBody().
        if (hasLength && p->content_length > c.server_->options.maxBodyBytes) {
            c.reject(413);
            return -1;
        }
        if (auto expect = c.head_.firstHeader("Expect")) {
            if (equalsIgnoringCase(*expect, "100-continue") &&
                (c.head_.versionMajor > 1 || (c.head_.versionMajor == 1 && c.head_.versionMinor >= 1)))
                c.queue("HTTP/1.1 100 Continue\r\n\r\n");
        }
        // The body, when one follows, must keep coming.
        c.setDeadline(Phase::body);
        // Moves the strings and headers out of head_; the version numbers stay readable, and
        // queueResponse() uses them later.
        c.deliver(HTTPServerRequestPart{std::move(c.head_)});
        // The handler may have answered already or thrown, which closes the connection; -1 then
        // stops the parser from delivering more.
        return c.closing_ ? -1 : 0;
    }
    static int onBody(llhttp_t* p, const char* at, std::size_t n) {
        auto& c = self(p);
        // bodyBytes_ measures this request against its own cap, while bodyBytesCounted_ records
        // what was taken from the shared budget. A chunk is added to the latter only once
        // takeBodyBytes() has granted it, so a refused chunk is not given back.
        c.bodyBytes_ += n;
        if (c.bodyBytes_ > c.server_->options.maxBodyBytes) {
            c.reject(413);
            return -1;
        }
        if (!c.server_->takeBodyBytes(n)) {
            c.reject(503);
            return -1;
        }
        c.bodyBytesCounted_ += n;
        c.deliver(HTTPServerRequestPart{HTTPBodyChunk{std::string_view(at, n)}});
        return c.closing_ ? -1 : 0;
    }
    static int onMessageComplete(llhttp_t* p) {
        auto& c = self(p);
        c.messageComplete_ = true;
        // Has to be asked inside this callback, while the parser still holds the state of the
        // finished message.
        c.keepAlive_ = llhttp_should_keep_alive(p) != 0;
        // Stop here: the end is delivered outside the parser, and the next
        // pipelined request waits until this one is answered.
        return HPE_PAUSED;
    }

    // A handler that throws loses its request, not the loop: the client gets
    // 500 and the connection closes. (Nothing may unwind through llhttp's C
    // frames, so the exception stops here.)
    void deliver(const HTTPServerRequestPart& part) {
        if (!handler_) return;
        try {
            handler_->channelRead(*this, part);
        } catch (...) {
            reject(500);
        }
    }

    void readMore() {
        // One read at a time, and none while a response is awaited: a client that sends ahead is
        // then held back by TCP flow control instead of filling pending_.
        if (reading_ || closing_ || awaitingResponse_) return;
        reading_ = true;
        socket_.async_read_some(asio::buffer(readBuffer_), [self = shared_from_this()](asio::error_code ec, std::size_t n) {
            self->reading_ = false;
            if (self->closing_) return;
            if (ec) {
                self->peerClosed();
                return;
            }
            self->pending_.append(self->readBuffer_.data(), n);
            // A read that fills the buffer suggests that more is waiting, so 4096 grows to 8192
            // and on up to 65536. Resizing is possible here because the read that used the buffer
            // has ended.
            if (n == self->readBuffer_.size() && n < kLargestReadBuffer) self->readBuffer_.resize(n * 2);
            // Arriving body bytes renew the idle limit, so a long upload may take longer than
            // idleTimeout as long as it keeps moving.
            if (self->phase_ == Phase::body) self->setDeadline(Phase::body);
            self->parseAvailable();
        });
    }

    // What the connection is waiting for, and so which time limit applies.
    enum class Phase { nextRequest, head, body, response };

    void waitForNextRequest() { setDeadline(Phase::nextRequest); }

    // Replaces the current limit, as one timer serves all phases. Waiting for a request or for
    // body bytes uses idleTimeout; waiting for the handler has no limit. An option of zero or less
    // also switches its limit off.
    void setDeadline(Phase phase) {
        phase_ = phase;
        ++deadlineGeneration_;
        const auto& o = server_->options;
        const std::chrono::milliseconds limit = phase == Phase::head       ? o.headTimeout
                                                : phase == Phase::response ? std::chrono::milliseconds(0)
                                                                           : o.idleTimeout;
        if (limit.count() <= 0) {
            deadline_.cancel();
            return;
        }
        deadline_.expires_after(limit);
        deadline_.async_wait([self = shared_from_this(), generation = deadlineGeneration_](asio::error_code ec) {
            // Cancelling cannot recall a wait that has expired and is already queued with no
            // error. Its older generation number shows that the limit was replaced meanwhile.
            if (ec || generation != self->deadlineGeneration_ || self->closing_) return;
            if (self->phase_ == Phase::head) {
                self->reject(408);
            } else if (self->phase_ == Phase::body) {
                // A body that stopped coming: its request can no longer be answered.
                self->peerClosed();
            } else {
                self->closeAfterWrites();
            }
        });
    }

    // Runs when a request is answered and again when the connection finishes; zeroing the count
    // makes the second call give back nothing.
    void giveBackBody() {
        server_->giveBackBodyBytes(bodyBytesCounted_);
        bodyBytesCounted_ = 0;
    }

    // Feeds pending_ to the parser until it is used up, a response is awaited or the connection
    // closes. If requests of 120 and 180 bytes arrive in one read, the parser pauses at 120 and
    // the first is delivered. The other 180 bytes stay in pending_ until it is answered, and
    // parsing then goes on from pendingPos_ = 120.
    void parseAvailable() {
        while (!closing_ && !awaitingResponse_ && pendingPos_ < pending_.size()) {
            const char* start = pending_.data() + pendingPos_;
            const std::size_t length = pending_.size() - pendingPos_;
            const llhttp_errno_t err = llhttp_execute(&parser_, start, length);
            // A callback that rejected the request returned -1, which shows up as a parser error.
            // Leaving here keeps that from being treated as a malformed request below.
            if (closing_) return;
            if (err == HPE_OK) {
                pending_.clear();
                pendingPos_ = 0;
                break;
            }
            if (err == HPE_PAUSED || err == HPE_PAUSED_UPGRADE) {
                // The error position is where the parser stopped, so the bytes after it belong to
                // what comes next.
                pendingPos_ += static_cast<std::size_t>(llhttp_get_error_pos(&parser_) - start);
                if (err == HPE_PAUSED_UPGRADE) {
                    // No protocol upgrade: the connection stays HTTP/1.
                    llhttp_resume_after_upgrade(&parser_);
                    continue;
                }
                endRequest();
                continue;
            }
            reject(400);
            return;
        }
        if (pendingPos_ >= pending_.size()) {
            pending_.clear();
            pendingPos_ = 0;
        }
        readMore();
    }

    void endRequest() {
        if (!responded_) {
            // Set before the handler sees the end, so that a writeResponse() made from within
            // channelRead() finds the flag and clears it.
            awaitingResponse_ = true;
            setDeadline(Phase::response);
        }
        deliveringEnd_ = true;
        deliver(HTTPServerRequestPart{HTTPRequestEnd{}});
        deliveringEnd_ = false;
        if (closing_) return;
        // Answered during the delivery above: the pause is lifted here and the loop in
        // parseAvailable() goes on. Otherwise writeResponse() resumes the parser later.
        if (!awaitingResponse_) llhttp_resume(&parser_);
    }

    // Closes without flushing or lingering. Besides read errors, it serves failed writes and a
    // body that stopped coming.
    void peerClosed() {
        // A request in progress can no longer be answered.
        asio::error_code ec;
        deadline_.cancel();
        socket_.close(ec);
        closing_ = true;
        finished();
    }

    // Answers the current request with an error and closes.
    void reject(int status) {
        if (closing_) return;
        // A request already answered gets no second response, only the close.
        if (!responded_) {
            HTTPResponse r;
            r.status = status;
            r.headers.emplace_back("Content-Type", "text/plain");
            r.body = std::string(reasonPhrase(status)) + "\n";
            responded_ = true;
            giveBackBody();
            queueResponse(r, false);
        }
        closeAfterWrites();
    }

    // Builds status line, headers and body as one string. A Content-Length set by the handler is
    // kept as it is; a missing one is taken from the body, also for HEAD, where the length is
    // announced but the body left out.
    void queueResponse(const HTTPResponse& r, bool keepAlive) {
        std::string out = "HTTP/1.1 " + numbers::toString(r.status) + " ";
        out += reasonPhrase(r.status);
        out += "\r\n";
        for (const auto& [n, v] : r.headers) {
            if (equalsIgnoringCase(n, "Connection")) continue; // framing is ours
            out += n;
            out += ": ";
            out += v;
            out += "\r\n";
        }
        if (!hasHeader(r.headers, "Content-Length"))
            out += "Content-Length: " + numbers::toString(static_cast<std::uint64_t>(r.body.size())) + "\r\n";
        if (!keepAlive) out += "Connection: close\r\n";
        else if (head_.versionMajor == 1 && head_.versionMinor == 0) out += "Connection: keep-alive\r\n";
        out += "\r\n";
        if (!isHeadRequest_) out += r.body;
        queue(std::move(out));
    }

    void queue(std::string bytes) {
        outbox_.push_back(std::move(bytes));
        writeNext();
    }

    // Starts a write only when none is running, because overlapping async_write calls could
    // interleave their bytes. The completion handler removes the written string and starts the
    // next, or begins the linger once a closing connection has nothing left.
    void writeNext() {
        if (writing_ || outbox_.empty()) return;
        writing_ = true;
        asio::async_write(socket_, asio::buffer(outbox_.front()),
                          [self = shared_from_this()](asio::error_code ec, std::size_t) {
                              self->writing_ = false;
                              self->outbox_.pop_front();
                              if (ec) {
                                  self->peerClosed();
                                  return;
                              }
                              if (!self->outbox_.empty()) {
                                  self->writeNext();
                              } else if (self->closeWhenFlushed_) {
                                  self->linger();
                              }
                          });
    }

    // Stops taking input but lets queued output go out. With an empty outbox the linger starts at
    // once; otherwise the last write's completion starts it. The raised generation voids a
    // deadline that has already expired.
    void closeAfterWrites() {
        closing_ = true;
        ++deadlineGeneration_;
        deadline_.cancel();
        closeWhenFlushed_ = true;
        if (!writing_ && outbox_.empty()) linger();
    }

    // Half-close, then drain the client's remaining bytes for a short time so
    // that our last response reaches it before the socket goes away.
    void linger() {
        if (lingering_) return;
        lingering_ = true;
        asio::error_code ec;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
        timer_.expires_after(kLingerTime);
        // Closing the socket makes the pending read in drain() fail, and that failure leads to
        // finished(). The timer therefore bounds how long a client that keeps sending can hold the
        // connection.
        timer_.async_wait([self = shared_from_this()](asio::error_code) {
            asio::error_code e;
            self->socket_.close(e);
        });
        drain();
    }

    // Reads and discards until the client closes, an error occurs or the linger timer closes the
    // socket.
    void drain() {
        socket_.async_read_some(asio::buffer(readBuffer_), [self = shared_from_this()](asio::error_code ec, std::size_t) {
            if (ec) {
                self->timer_.cancel();
                asio::error_code e;
                self->socket_.close(e);
                self->finished();
                return;
            }
            self->drain();
        });
    }

    // The common end of each way to close, and the guard lets it take effect once. Removing the
    // connection from the server may drop the last lasting reference; the callback that is running
    // still holds its own.
    void finished() {
        if (finished_) return;
        finished_ = true;
        giveBackBody();
        handler_.reset();
        server_->remove(shared_from_this());
    }

    // Declared ahead of the timers, which take their executor from it during construction.
    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    asio::steady_timer deadline_;
    std::shared_ptr<HTTPServer::Impl> server_;
    std::unique_ptr<HTTPRequestHandler> handler_;
    std::optional<std::string> remoteAddress_;

    llhttp_settings_t settings_{};
    llhttp_t parser_{};
    std::vector<char> readBuffer_;
    std::string pending_;
    // Start of the unparsed bytes in pending_; those before it have been consumed.
    std::size_t pendingPos_ = 0;

    HTTPRequestHead head_;
    std::string field_, value_;
    bool inValue_ = false;
    std::uint64_t bodyBytes_ = 0;
    std::size_t bodyBytesCounted_ = 0; // of the server's bodies in flight
    std::size_t headBytes_ = 0;
    bool isHeadRequest_ = false;
    Phase phase_ = Phase::nextRequest;
    std::uint64_t deadlineGeneration_ = 0;
    std::uint64_t requestNumber_ = 0; // of the current request, counted from 1

    bool reading_ = false;
    bool writing_ = false;
    bool messageComplete_ = false;
    bool keepAlive_ = true;
    bool responded_ = false;
    // The request has ended but is not answered: parsing and reading both stand still.
    bool awaitingResponse_ = false;
    bool deliveringEnd_ = false;
    // Not cleared once set: parsing stops and further responses are ignored, while queued output
    // can still be flushed.
    bool closing_ = false;
    bool closeWhenFlushed_ = false;
    bool lingering_ = false;
    bool finished_ = false;
    // The front string is the one being written. A deque leaves it in place when more are
    // appended, as the running write needs.
    std::deque<std::string> outbox_;
};

// Accepts one client and then calls itself again, so one accept is pending at a time. The new
// socket is bound to the loop chosen by next(), but this callback runs on the acceptor's loop.
void HTTPServer::Impl::accept() {
    asio::io_context& loop = group.next();
    acceptor.async_accept(loop, [self = shared_from_this()](asio::error_code ec, asio::ip::tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
        if (!ec) {
            auto c = std::make_shared<Connection>(std::move(socket), self);
            bool full = false;
            {
                // Checking `closed` and inserting under one lock leaves no gap: either close()
                // finds the connection in the set, or the connection is dropped here.
                std::lock_guard lock(self->mu);
                if (self->closed) return;
                self->connections.insert(c);
                // At the cap, new clients wait in the backlog until one leaves.
                full = self->connections.size() >= self->options.maxConnections;
                if (full) self->acceptPaused = true;
            }
            // The socket belongs to its loop: start it there.
            asio::post(c->executor(), [c] { c->start(); });
            // At the cap the chain ends here, and remove() starts it again.
            if (!full) self->accept();
            return;
        }
        // Out of descriptors or a similar passing failure: try again shortly
        // instead of spinning.
        auto timer = std::make_shared<asio::steady_timer>(self->acceptor.get_executor(), std::chrono::milliseconds(100));
        timer->async_wait([self, timer](asio::error_code e) {
            if (!e && self->acceptor.is_open()) self->accept();
        });
    });
}

std::expected<std::unique_ptr<HTTPServer>, NetError> HTTPServer::bind(EventLoopGroup& group,
                                                                     HTTPServerOptions options) {
    auto impl = std::make_shared<Impl>(group.impl(), std::move(options));
    asio::error_code ec;
    // Accepts numeric addresses only; a host name fails here, without a lookup.
    const auto address = asio::ip::make_address(impl->options.host, ec);
    if (ec) return std::unexpected(NetError{EINVAL, "Invalid listener address " + impl->options.host});
    const asio::ip::tcp::endpoint endpoint(address, impl->options.port);
    auto fail = [&](asio::error_code e) {
        asio::error_code ignored;
        impl->acceptor.close(ignored);
        return std::unexpected(NetError{e.value(), e.message()});
    };
    impl->acceptor.open(endpoint.protocol(), ec);
    if (ec) return fail(ec);
    // Has to come before bind(), since address reuse is decided when the address is bound.
    impl->acceptor.set_option(asio::socket_base::reuse_address(impl->options.reuseAddress), ec);
    if (ec) return fail(ec);
    impl->acceptor.bind(endpoint, ec);
    if (ec) return fail(ec);
    impl->acceptor.listen(impl->options.backlog, ec);
    if (ec) return fail(ec);
    // With port 0 the system has picked a port, which can only be learned from the bound socket.
    impl->boundPort = impl->acceptor.local_endpoint(ec).port();
    if (ec) return fail(ec);
    return std::unique_ptr<HTTPServer>(new HTTPServer(impl));
}

HTTPServer::HTTPServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

HTTPServer::~HTTPServer() {
    close();
    // close() hands the acceptor to its own loop. Wait until that has run, so
    // nothing listens once the server is gone; closing it here as well would
    // race with the loop thread.
    auto impl = impl_;
    asio::io_context& loop = impl->group.first();
    // On the first loop's own thread, waiting would block the very thread that has to run the
    // posted close, so it is done directly.
    if (impl->group.stopped() || loop.get_executor().running_in_this_thread()) {
        asio::error_code ec;
        impl->acceptor.close(ec);
        return;
    }
    // Shared with the posted callback, which may still sit in the queue when the wait below is
    // given up.
    auto done = std::make_shared<std::promise<void>>();
    auto closed = done->get_future();
    asio::post(loop, [impl, done] {
        asio::error_code ec;
        impl->acceptor.close(ec);
        done->set_value();
    });
    while (closed.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // A group shut down meanwhile never runs the close; its threads are
        // joined by then, so closing here is safe.
        if (impl->group.stopped()) {
            asio::error_code ec;
            impl->acceptor.close(ec);
            return;
        }
    }
}

std::uint16_t HTTPServer::port() const { return impl_->boundPort; }

void HTTPServer::start() {
    auto impl = impl_;
    {
        std::lock_guard lock(impl->mu);
        if (impl->started || impl->closed) return;
        impl->started = true;
    }
    // Accepting begins on the acceptor's loop, where the later accepts run as well.
    asio::post(impl->acceptor.get_executor(), [impl] { impl->accept(); });
}

void HTTPServer::close() {
    // The connections are taken out under the lock and aborted outside it, each on its own loop,
    // since abort() leads to remove(), which locks `mu` again.
    std::set<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(impl_->mu);
        if (impl_->closed) return;
        impl_->closed = true;
        open.swap(impl_->connections);
    }
    auto impl = impl_;
    // The acceptor belongs to the first loop; close it there. When the
    // loops are stopped, close it here (nothing runs on it any more).
    if (impl->group.stopped()) {
        asio::error_code ec;
        impl->acceptor.close(ec);
    } else {
        asio::post(impl->acceptor.get_executor(), [impl] {
            asio::error_code ec;
            impl->acceptor.close(ec);
        });
        for (const auto& c : open) asio::post(c->executor(), [c] { c->abort(); });
    }
    impl->cv.notify_all();
}

void HTTPServer::waitUntilClosed() {
    // Waits on the flag, not only on the notification, so a call made after close() returns at
    // once and a spurious wakeup goes back to waiting.
    std::unique_lock lock(impl_->mu);
    impl_->cv.wait(lock, [&] { return impl_->closed; });
}

} // namespace brevanto::net
