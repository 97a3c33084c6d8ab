/*
 * Runs an HTTP server on a loopback port and checks it from outside, through raw sockets that send
 * hand-written request bytes. Server threads run an echoing handler that logs request heads and
 * ends; the test thread sends, reads until enough responses are in, and compares the reply text
 * and sometimes the log. The log and the deferred responders cross threads, so one mutex guards
 * both. Every test calls start() first, because clients need the port the server was given, and
 * teardown ends the server before its event loops.
 */
#include "platform/net/HTTPServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace brevanto::net;

namespace {

// Responders of requests to "/later", for the test to answer from its own thread.
using Deferred = std::vector<std::function<void(HTTPResponse)>>;

// Records what arrives and answers every request with its method, target,
// body size and body; a request to "/later" is answered by the test.
class EchoHandler : public HTTPRequestHandler {
public:
    // The pointers are borrowed from the fixture, whose TearDown shuts the loops down before those
    // members are destroyed.
    EchoHandler(std::vector<std::string>* log, std::mutex* mu, Deferred* deferred)
        : log_(log), mu_(mu), deferred_(deferred) {}
    // A head clears what the previous request left, so one handler can serve a whole keep-alive
    // connection. Chunks pile up in body_, and any other part counts as the end and triggers the
    // answer.
    void channelRead(HTTPChannel& channel, const HTTPServerRequestPart& part) override {
        if (auto* head = std::get_if<HTTPRequestHead>(&part)) {
            head_ = *head;
            body_.clear();
            record("head " + head->method + " " + head->target);
        } else if (auto* chunk = std::get_if<HTTPBodyChunk>(&part)) {
            body_.append(chunk->bytes);
        } else {
            // Thrown before the end is recorded, so such a request leaves only its head line in
            // the log.
            if (head_.target == "/throw") throw std::runtime_error("handler failed");
            record("end " + head_.target + " from " + channel.remoteAddress().value_or("?"));
            if (head_.target == "/later") {
                // record() has released the mutex by now; taking it while still held would
                // deadlock, as std::mutex is not recursive.
                std::lock_guard lock(*mu_);
                deferred_->push_back(channel.deferredResponder());
                return;
            }
            HTTPResponse r;
            r.status = head_.target == "/missing" ? 404 : 200;
            r.headers.emplace_back("Content-Type", "text/plain");
            // POST /b?q=1 with body abc gives "POST /b?q=1 3:abc", and a GET of /a gives "GET /a
            // 0:"; the tests search for these texts.
            r.body = head_.method + " " + head_.target + " " + std::to_string(body_.size()) + ":" + body_;
            channel.writeResponse(std::move(r));
        }
    }

private:
    void record(std::string s) {
        std::lock_guard lock(*mu_);
        log_->push_back(std::move(s));
    }
    // The log and the responder list are shared with the test thread and used under the mutex;
    // head_ and body_ belong to the request being read and need no lock.
    std::vector<std::string>* log_;
    std::mutex* mu_;
    Deferred* deferred_;
    HTTPRequestHead head_;
    std::string body_;
};

// A blocking IPv4 client that owns one socket for its lifetime. readResponses and readUntil gather
// bytes in buffer_ and hand it over whole; closedByPeer bypasses the buffer and drops what it
// reads, so replies must be read before it is called.
class Client {
public:
    explicit Client(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A refused connection is remembered, not thrown, because one test expects the refusal.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }
    void send(std::string_view s) {
        while (!s.empty()) {
            // The server may close while a request is still being written, as in the limit tests.
            // MSG_NOSIGNAL turns the SIGPIPE that would end the test process into an error, and
            // the test then judges by what it can read.
            ssize_t n = ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            s.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // Reads until `count` complete responses (by Content-Length) are in, the
    // peer closes, or 5 s pass.
    std::string readResponses(int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (completeResponses(buffer_) < count && std::chrono::steady_clock::now() < deadline) {
            if (!readSome(deadline)) break;
        }
        // Leaves the buffer empty, so the next call counts only newer responses. Bytes that
        // arrived beyond the requested count are returned too, not kept.
        return std::exchange(buffer_, {});
    }
    // Reads until the text appears (or 5 s pass).
    std::string readUntil(std::string_view text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (buffer_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            if (!readSome(deadline)) break;
        return std::exchange(buffer_, {});
    }
    // True when the peer closed the connection within 5 s.
    bool closedByPeer() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            // Waits in slices of 100 ms so that the loop gets back to its deadline check.
            if (::poll(&p, 1, 100) <= 0) continue;
            char b[4096];
            ssize_t n = ::recv(fd_, b, sizeof b, 0);
            // A reset counts as closed just like an orderly end of stream.
            if (n <= 0) return true;
        }
        return false;
    }

private:
    // Returns false only when the stream has ended or failed. A wait that brings nothing returns
    // true and leaves it to the caller's loop to check the deadline.
    bool readSome(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        // At least 1 ms: the deadline may have passed since the caller checked it, and a negative
        // timeout would make poll wait without limit.
        if (::poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) return true;
        char b[65536];
        ssize_t n = ::recv(fd_, b, sizeof b, 0);
        if (n <= 0) return false;
        buffer_.append(b, static_cast<std::size_t>(n));
        return true;
    }
    // Walks the text from head to head, using each Content-Length to step over the body. A HEAD
    // answer announces a length without sending a body, so it can't be counted here.
    static int completeResponses(const std::string& s) {
        int count = 0;
        std::size_t pos = 0;
        while (true) {
            auto end = s.find("\r\n\r\n", pos);
            if (end == std::string::npos) return count;
            auto head = s.substr(pos, end - pos);
            std::size_t length = 0;
            auto cl = head.find("Content-Length: ");
            // 16 is the length of "Content-Length: ", so the number starts right behind it; stoul
            // stops at the line end.
            if (cl != std::string::npos) length = std::stoul(head.substr(cl + 16));
            // An interim 100 response has no body and is stepped over without being counted,
            // though its text stays in what the caller gets.
            if (head.rfind("HTTP/1.1 100", 0) == 0) length = 0;
            // The 4 is the blank line's CR LF CR LF. With a length of 9, the response is complete
            // once end + 13 bytes are there.
            if (s.size() < end + 4 + length) return count;
            if (head.rfind("HTTP/1.1 100", 0) != 0) ++count;
            pos = end + 4 + length;
        }
    }
    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

// Holds the server and everything its handlers write to. Tests reach the handlers' side only
// through log() and deferred(), which take the mutex.
class HTTPServerTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which tests read back from server_->port(). adjust
    // runs after the defaults, so it can override them, but the echo handler is set last and
    // stays.
    void start(std::size_t maxBody = std::size_t{512} * 1024 * 1024,
               const std::function<void(HTTPServerOptions&)>& adjust = {}) {
        HTTPServerOptions o;
        o.host = "127.0.0.1";
        o.port = 0;
        o.maxBodyBytes = maxBody;
        if (adjust) adjust(o);
        o.makeHandler = [this] { return std::make_unique<EchoHandler>(&log_, &mu_, &deferred_); };
        auto s = HTTPServer::bind(group_, std::move(o));
        ASSERT_TRUE(s) << s.error().message;
        server_ = std::move(*s);
        server_->start();
    }
    // The server goes before the group it was bound to. server_ is null if binding failed, and
    // some tests have already called close(), so here it can run a second time.
    void TearDown() override {
        if (server_) server_->close();
        server_.reset();
        group_.shutdownGracefully();
    }
    // Returns a copy, so a test can walk it while the loops go on recording.
    std::vector<std::string> log() {
        std::lock_guard lock(mu_);
        return log_;
    }
    // The responder of the n-th "/later" request once its handler has it (5 s at most).
    std::function<void(HTTPResponse)> deferred(std::size_t n) {
        // 500 rounds of 10 ms make the 5 s. The lock's inner scope ends before the sleep,
        // otherwise the handler could not add its responder meanwhile. On timeout the empty
        // function returned fails the caller's ASSERT_TRUE.
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mu_);
                if (deferred_.size() > n) return deferred_[n];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
    // Declared before server_, so it is also destroyed after it.
    EventLoopGroup group_{2};
    std::unique_ptr<HTTPServer> server_;
    std::mutex mu_;
    std::vector<std::string> log_;
    Deferred deferred_;
};

} // namespace

TEST_F(HTTPServerTest, AnswersKeepAliveRequestsOnOneConnection) {
    start();
    Client c(server_->port());
    ASSERT_TRUE(c.connected());
    c.send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string r = c.readResponses(1);
    // rfind with position 0 matches only at the very start, so 0 means "begins with"; the other
    // tests use the same idiom.
    EXPECT_EQ(r.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << r;
    // The body "GET /a 0:" is 9 bytes long.
    EXPECT_NE(r.find("Content-Length: 9\r\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\r\n\r\nGET /a 0:"), std::string::npos) << r;
    EXPECT_EQ(r.find("Connection: close"), std::string::npos);
    c.send("POST /b?q=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");
    r = c.readResponses(1);
    EXPECT_NE(r.find("POST /b?q=1 3:abc"), std::string::npos) << r;
    const auto l = log();
    // Two requests with a head and an end line each; index 1 is the end of the first.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[1], "end /a from 127.0.0.1");
}

TEST_F(HTTPServerTest, PipelinedRequestsAreAnsweredInOrder) {
    start();
    Client c(server_->port());
    std::string batch;
    for (int i = 0; i < 5; ++i)
        batch += "POST /r" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n" +
                 std::to_string(i) + "!";
    // All five go out together, before any answer is read.
    c.send(batch);
    std::string r = c.readResponses(5);
    std::size_t pos = 0;
    for (int i = 0; i < 5; ++i) {
        // Each search starts where the previous answer was found, so an answer that came too early
        // is not found.
        auto at = r.find("POST /r" + std::to_string(i) + " 2:" + std::to_string(i) + "!", pos);
        ASSERT_NE(at, std::string::npos) << "response " << i << " missing or out of order:\n" << r;
        pos = at;
    }
    // Each request was complete (head ... end) before the next head arrived.
    const auto l = log();
    ASSERT_EQ(l.size(), 10u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(l[2 * i], "head POST /r" + std::to_string(i));
        // Only the prefix is compared, because the end line goes on with the peer's address.
        EXPECT_EQ(l[2 * i + 1].rfind("end /r" + std::to_string(i), 0), 0u);
    }
}

TEST_F(HTTPServerTest, AReplyGivenLaterFromAnotherThreadKeepsItsConnectionsOrderAndHoldsUpNoOne) {
    start();
    Client waiting(server_->port());
    ASSERT_TRUE(waiting.connected());
    // The second request is sent along with the first, so it is there to be answered while the
    // first has no reply yet.
    waiting.send("POST /later HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"
                 "GET /after HTTP/1.1\r\nHost: x\r\n\r\n");
    // Waits until the handler has stored its responder, which shows that the request was read to
    // its end.
    auto reply = deferred(0);
    ASSERT_TRUE(reply);
    // Both loops serve other connections meanwhile.
    for (int i = 0; i < 4; ++i) {
        Client other(server_->port());
        other.send("GET /other HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_NE(other.readResponses(1).find("GET /other 0:"), std::string::npos);
    }
    std::thread([&] {
        HTTPResponse r;
        r.body = "late";
        // Called from a thread that is neither the test's nor a loop's; the join makes sure the
        // call has returned before the answers are read.
        reply(std::move(r));
    }).join();
    const std::string r = waiting.readResponses(2);
    const auto late = r.find("\r\n\r\nlate");
    ASSERT_NE(late, std::string::npos) << r;
    // Searching from the late body onwards proves the order, not just the presence, of the second
    // answer.
    EXPECT_NE(r.find("GET /after 0:", late), std::string::npos) << "the next request waited for the reply:\n" << r;

    // A connection that is gone drops its reply.
    Client gone(server_->port());
    gone.send("POST /later HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    // Index 1, since the responder already used stays in the list at index 0.
    auto lost = deferred(1);
    ASSERT_TRUE(lost);
    server_->close();
    EXPECT_TRUE(gone.closedByPeer());
    // There is nothing left to compare; the call only has to return normally with its connection
    // gone.
    lost(HTTPResponse{});
}

TEST_F(HTTPServerTest, ChunkedBodyIsDecoded) {
    start();
    Client c(server_->port());
    // Chunk sizes are hexadecimal and don't count the CR LF after the data: 4 bytes here and 5 in
    // the next send give the 9 of "Wikipedia".
    c.send("POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n");
    // The pause makes it likely that the server sees the body in separate reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.send("5\r\npedia\r\n0\r\n\r\n");
    std::string r = c.readResponses(1);
    EXPECT_NE(r.find("POST /c 9:Wikipedia"), std::string::npos) << r;
}

TEST_F(HTTPServerTest, ExpectContinueIsAnsweredBeforeTheBody) {
    start();
    Client c(server_->port());
    // The body is held back, so the server has to answer on the head alone.
    c.send("POST /e HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    std::string interim = c.readUntil("\r\n\r\n");
    // An exact comparison: nothing but the interim response may have come before the body was
    // sent.
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    c.send("hello");
    std::string r = c.readResponses(1);
    EXPECT_NE(r.find("POST /e 5:hello"), std::string::npos) << r;
}

TEST_F(HTTPServerTest, BodyOverTheCapGets413AndTheConnectionCloses) {
    start(1000);
    {
        Client c(server_->port());
        // One byte over the cap by its declared length, with no body sent. As readResponses would
        // keep an interim response in the text, a reply that begins with 413 also shows that no
        // 100 came first.
        c.send("POST /big HTTP/1.1\r\nHost: x\r\nContent-Length: 1001\r\nExpect: 100-continue\r\n\r\n");
        std::string r = c.readResponses(1);
        EXPECT_EQ(r.rfind("HTTP/1.1 413 ", 0), 0u) << r;
        EXPECT_NE(r.find("Connection: close"), std::string::npos);
        EXPECT_TRUE(c.closedByPeer());
    }
    {
        Client c(server_->port());
        c.send("POST /chunks HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Hexadecimal 200 is 512 bytes: one chunk fits under the cap of 1000, two do not. No
        // length is declared and no final chunk follows, so the refusal must come from the running
        // total.
        const std::string chunk = "200\r\n" + std::string(0x200, 'z') + "\r\n";
        c.send(chunk);
        c.send(chunk); // 1024 bytes: past the cap
        std::string r = c.readResponses(1);
        EXPECT_EQ(r.rfind("HTTP/1.1 413 ", 0), 0u) << r;
        EXPECT_TRUE(c.closedByPeer());
    }
    {
        Client c(server_->port());
        // Exactly 1000 bytes must pass, so the cap itself is still allowed.
        c.send("POST /fits HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'a'));
        std::string r = c.readResponses(1);
        EXPECT_EQ(r.rfind("HTTP/1.1 200 ", 0), 0u) << r.substr(0, 100);
    }
    // The oversized requests never reached the end of a request.
    for (const auto& line : log()) EXPECT_EQ(line.find("end /big"), std::string::npos);
}

TEST_F(HTTPServerTest, MalformedRequestGets400AndCloses) {
    start();
    Client c(server_->port());
    // The method contains the control byte 0x01, which HTTP does not allow in a token.
    c.send("BLAH\x01 / HTTP/1.1\r\n\r\n");
    std::string r = c.readResponses(1);
    EXPECT_EQ(r.rfind("HTTP/1.1 400 ", 0), 0u) << r;
    EXPECT_TRUE(c.closedByPeer());
}

TEST_F(HTTPServerTest, ThrowingHandlerGets500AndOthersGoOn) {
    start();
    {
        Client c(server_->port());
        // The second request is already sent when the first one throws; the connection must close
        // after the 500 all the same.
        c.send("GET /throw HTTP/1.1\r\nHost: x\r\n\r\nGET /after HTTP/1.1\r\nHost: x\r\n\r\n");
        std::string r = c.readResponses(1);
        EXPECT_EQ(r.rfind("HTTP/1.1 500 ", 0), 0u) << r;
        EXPECT_TRUE(c.closedByPeer());
    }
    // A fresh connection shows that the exception ended only the one it happened on.
    Client c(server_->port());
    c.send("GET /next HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(c.readResponses(1).find("GET /next 0:"), std::string::npos);
}

TEST_F(HTTPServerTest, ConnectionCloseAndHTTP10AreHonoured) {
    start();
    {
        Client c(server_->port());
        c.send("GET /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        std::string r = c.readResponses(1);
        EXPECT_NE(r.find("Connection: close\r\n"), std::string::npos) << r;
        EXPECT_TRUE(c.closedByPeer());
    }
    {
        Client c(server_->port());
        // No Connection header here: closing after the answer is the default in HTTP/1.0.
        c.send("GET /y HTTP/1.0\r\n\r\n");
        std::string r = c.readResponses(1);
        EXPECT_NE(r.find("GET /y 0:"), std::string::npos) << r;
        EXPECT_TRUE(c.closedByPeer());
    }
    {
        Client c(server_->port());
        // Read with readUntil, because readResponses would take the HEAD answer's Content-Length
        // for a body and swallow part of the next response.
        c.send("HEAD /h HTTP/1.1\r\nHost: x\r\n\r\nGET /missing HTTP/1.1\r\nHost: x\r\n\r\n");
        // HEAD: the headers (with the length the body would have), no body;
        // the next response follows at once.
        std::string r = c.readUntil("GET /missing");
        EXPECT_EQ(r.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << r;
        // The handler does produce the body "HEAD /h 0:", so its absence shows that the server
        // held it back.
        EXPECT_EQ(r.find("HEAD /h"), std::string::npos) << r;
        EXPECT_NE(r.find("HTTP/1.1 404 Not Found\r\n"), std::string::npos) << r;
    }
}

TEST_F(HTTPServerTest, SecondListenerOnTheSamePortFails) {
    start();
    HTTPServerOptions o;
    o.host = "127.0.0.1";
    // The port the first server is listening on, so this bind has to collide.
    o.port = server_->port();
    o.makeHandler = [this] { return std::make_unique<EchoHandler>(&log_, &mu_, &deferred_); };
    auto second = HTTPServer::bind(group_, std::move(o));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, EADDRINUSE);
    EXPECT_FALSE(second.error().message.empty());
}

TEST_F(HTTPServerTest, CloseEndsWaitingAndOpenConnections) {
    start();
    Client c(server_->port());
    c.send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n");
    // Waiting for the answer makes sure the connection is accepted and idle before the server
    // closes.
    c.readResponses(1);
    std::thread closer([this] {
        // Gives the test thread time to be blocked in waitUntilClosed() before close() comes from
        // this other thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server_->close();
    });
    server_->waitUntilClosed();
    closer.join();
    EXPECT_TRUE(c.closedByPeer());
    Client late(server_->port());
    // The listening socket must be gone as well, not just the open connections.
    EXPECT_FALSE(late.connected());
}

// What one client may hold of the server: each limit is answered and the
// connection closed, and the server goes on serving others.
TEST_F(HTTPServerTest, AHeadPastItsLimitGets431AndCloses) {
    start(1000, [](HTTPServerOptions& o) { o.maxHeadBytes = 4096; });
    // Three ways past 4096 bytes: a long target, one long header, and many short ones that are
    // only too much together.
    for (const std::string& head : {"GET /" + std::string(5000, 'u') + " HTTP/1.1\r\nHost: x\r\n\r\n",
                                    "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(5000, 'v') + "\r\n\r\n",
                                    "GET / HTTP/1.1\r\n" + [] {
                                        std::string many;
                                        // The 700 lines have 9 to 11 bytes each and come to 7590.
                                        for (int i = 0; i < 700; ++i) many += "X-" + std::to_string(i) + ": yy\r\n";
                                        return many;
                                    }() + "\r\n"}) {
        Client c(server_->port());
        c.send(head);
        const std::string r = c.readResponses(1);
        EXPECT_EQ(r.rfind("HTTP/1.1 431 ", 0), 0u) << r.substr(0, 100);
        EXPECT_TRUE(c.closedByPeer());
    }
    Client fine(server_->port());
    // A header of 3000 bytes stays below the limit, so size alone is no reason to refuse.
    fine.send("GET /ok HTTP/1.1\r\nHost: x\r\nX-Fits: " + std::string(3000, 'w') + "\r\n\r\n");
    EXPECT_EQ(fine.readResponses(1).rfind("HTTP/1.1 200 ", 0), 0u);
}

TEST_F(HTTPServerTest, BodiesInFlightShareOneBudgetAcrossConnections) {
    start(1000, [](HTTPServerOptions& o) { o.maxBodyBytesInFlight = 1500; });
    // Two uploads under the per-request cap, neither finished: the second
    // passes the budget as its chunks arrive.
    Client first(server_->port()), second(server_->port());
    // 800 of the 900 announced bytes, so the upload stays open and keeps its share of the budget.
    first.send("POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 900\r\n\r\n" + std::string(800, 'a'));
    // Lets the first upload be counted before the second starts; otherwise the wrong one could be
    // refused.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    second.send("POST /b HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
    // Hexadecimal 64 is 100 bytes. Beside the 800 bytes already received, seven chunks reach
    // exactly 1500 and the eighth passes it, while each upload alone stays under the cap of 1000.
    for (int i = 0; i < 8; ++i) second.send("64\r\n" + std::string(100, 'b') + "\r\n");
    const std::string refused = second.readResponses(1);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503 ", 0), 0u) << refused.substr(0, 100);
    EXPECT_TRUE(second.closedByPeer());
    // The first one finishes, is answered, and gives its share back.
    first.send(std::string(100, 'a'));
    EXPECT_EQ(first.readResponses(1).rfind("HTTP/1.1 200 ", 0), 0u);
    Client third(server_->port());
    // 1000 bytes fit into 1500 only if the earlier uploads gave their shares back: with the first
    // one's 900 still counted, the sum would be 1900.
    third.send("POST /c HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'c'));
    EXPECT_EQ(third.readResponses(1).rfind("HTTP/1.1 200 ", 0), 0u);
}

TEST_F(HTTPServerTest, TheBudgetOfBodiesHoldsAtLeastOneBodyTheCapAllows) {
    // The budget is set below the cap on purpose: a body of 3000 bytes, allowed by the cap, must
    // still get through when it is alone.
    start(3000, [](HTTPServerOptions& o) { o.maxBodyBytesInFlight = 1000; });
    Client c(server_->port());
    c.send("POST /big HTTP/1.1\r\nHost: x\r\nContent-Length: 3000\r\n\r\n" + std::string(3000, 'b'));
    EXPECT_EQ(c.readResponses(1).rfind("HTTP/1.1 200 ", 0), 0u);
}

TEST_F(HTTPServerTest, SlowHeadsIdleConnectionsAndStalledBodiesAreClosed) {
    start(1000, [](HTTPServerOptions& o) {
        // The two limits differ so that a head cut short and a quiet connection run into separate
        // ones.
        o.headTimeout = std::chrono::milliseconds(300);
        o.idleTimeout = std::chrono::milliseconds(600);
    });
    Client slowHead(server_->port());
    slowHead.send("GET / HTTP/1.1\r\n"); // one line, then nothing
    const std::string r = slowHead.readResponses(1);
    EXPECT_EQ(r.rfind("HTTP/1.1 408 ", 0), 0u) << r;
    EXPECT_TRUE(slowHead.closedByPeer());

    Client silent(server_->port()); // connects and never sends
    // Only the closing is checked; anything the server might send first is dropped.
    EXPECT_TRUE(silent.closedByPeer());

    Client keepAlive(server_->port());
    keepAlive.send("GET /once HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(keepAlive.readResponses(1).rfind("HTTP/1.1 200 ", 0), 0u);
    EXPECT_TRUE(keepAlive.closedByPeer());

    Client stalled(server_->port());
    // 3 of 100 bytes, then silence: the head is complete, so the wait is for the body.
    stalled.send("POST /s HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc");
    EXPECT_TRUE(stalled.closedByPeer());

    // A client that keeps sending is not cut off by the idle limit.
    Client steady(server_->port());
    steady.send("POST /t HTTP/1.1\r\nHost: x\r\nContent-Length: 8\r\n\r\n");
    for (int i = 0; i < 8; ++i) {
        // Eight pauses of 150 ms take 1200 ms, twice the idle limit, but each gap is only a
        // quarter of it. The limit must therefore start anew with each arrival.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        steady.send("z");
    }
    EXPECT_EQ(steady.readResponses(1).rfind("HTTP/1.1 200 ", 0), 0u);
}

TEST_F(HTTPServerTest, AcceptingPausesAtTheConnectionCap) {
    start(1000, [](HTTPServerOptions& o) { o.maxConnections = 2; });
    // On the heap so that the test can close this connection early with reset().
    auto a = std::make_unique<Client>(server_->port());
    Client b(server_->port());
    a->send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n");
    b.send("GET /b HTTP/1.1\r\nHost: x\r\n\r\n");
    // Both answers together prove that both places are taken before the third client connects.
    EXPECT_EQ(a->readResponses(1).rfind("HTTP/1.1 200 ", 0), 0u);
    EXPECT_EQ(b.readResponses(1).rfind("HTTP/1.1 200 ", 0), 0u);
    // The third waits in the backlog, unanswered, until one of them leaves.
    Client c(server_->port());
    // The kernel completes the handshake for a listening socket by itself, so connecting succeeds
    // before the server accepts.
    ASSERT_TRUE(c.connected());
    c.send("GET /c HTTP/1.1\r\nHost: x\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& line : log()) EXPECT_EQ(line.find("/c"), std::string::npos) << line;
    // Closing the socket frees a place; the request sent earlier is then read and answered without
    // being sent again.
    a.reset();
    EXPECT_EQ(c.readResponses(1).rfind("HTTP/1.1 200 ", 0), 0u);
}
