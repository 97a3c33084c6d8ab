// The handler behind a real listener on loopback: icons, printer choice, the
// built-in operations and the extension point.
#include "BrevantoPrintServer/ipp/IPPHandler.h"
#include "BrevantoPrintServer/ipp/IPPWriter.h"
#include "BrevantoPrintServer/ipp/ServerStartup.h"
#include "platform/files/Files.h"
#include "platform/log/SystemLog.h"
#include "platform/net/EventLoopGroup.h"
#include "platform/net/HTTPServer.h"
#include "platform/testing/TempHome.h"
#include "TestConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <mutex>

using namespace brevanto;
using namespace brevanto::ipp;

namespace {

// One HTTP reply split at the blank line. The status stays 0 when there was no connection or no
// complete head, so a failed exchange shows up as a wrong status in the test that made it.
struct Reply {
    int status = 0;
    std::string head;
    std::string body;
};

// One request on its own connection ("Connection: close"), read to the end.
Reply exchange(std::uint16_t port, const std::string& method, const std::string& target, const std::string& body = {}) {
    Reply r;
    const int fd = testclient::connectTo("127.0.0.1", port);
    if (fd < 0) return r;
    // The Host value comes back in the texts that chosen() returns. "Connection: close" is needed
    // because the reply is read until the server closes the connection.
    std::string req = method + " " + target + " HTTP/1.1\r\nHost: printserver.test:631\r\nConnection: close\r\n";
    // Every method but GET carries a Content-Length, even for an empty body.
    if (method != "GET") req += "Content-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n" + body;
    const std::string all = testclient::sendAndReadToEnd(fd, req);
    auto split = all.find("\r\n\r\n");
    if (split == std::string::npos) return r;
    r.head = all.substr(0, split);
    r.body = all.substr(split + 4);
    // "HTTP/1.1 " takes 9 characters, so the three digits of the status start at index 9; the
    // length check keeps substr and stoi off a shorter head.
    if (r.head.size() > 12) r.status = std::stoi(r.head.substr(9, 3));
    return r;
}

// Builds a request the handler accepts: 8 bytes of header, then the operation attributes and the
// end tag. The order of the calls is the order on the wire and must not change.
std::string ippRequest(std::uint16_t op, std::int32_t requestID, const std::string& user = "guest") {
    IPPWriter w;
    // appendTag writes a single byte, used here for the two halves of version 2.0.
    w.appendTag(2);
    w.appendTag(0);
    w.appendUInt16(op);
    w.appendInt32(requestID);
    w.appendTag(Tag::operationAttributes);
    w.appendText(Tag::charset, "attributes-charset", "utf-8");
    w.appendText(Tag::naturalLanguage, "attributes-natural-language", "en");
    w.appendText(Tag::nameWithoutLanguage, "requesting-user-name", user);
    w.appendTag(Tag::endOfAttributes);
    return w.take();
}

// The status-message of a reply written by errorResponse.
std::string statusMessage(const std::string& reply) {
    const std::string key = "status-message";
    auto at = reply.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    // Two bytes, high byte first, give the length of the text after the name: 00 17 means 23
    // bytes, as in "a||printserver.test:631". The casts keep bytes above 7F from turning negative
    // before they are combined.
    const std::size_t len = (static_cast<unsigned char>(reply[at]) << 8) | static_cast<unsigned char>(reply[at + 1]);
    return reply.substr(at + 2, len);
}

// Gives each test its own home folder, configuration store, worker pool and running server, and
// collects the log messages. The server's context holds plain pointers to the store and the pool,
// so both must outlive the server; TearDown ends it first.
class IPPHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        store_ = std::make_unique<model::ConfigStore>(std::vector<std::string>{"Brevanto", "BrevantoPrintColour"},
                                                     "printers.json");
        // The sink captures this and is called from the server's threads, hence the lock here and
        // in messages(). The previous sink is kept so that TearDown can put it back.
        previousSink_ = log::setSystemLogSink([this](std::string_view, std::string_view, std::string_view m) {
            std::lock_guard lock(mu_);
            messages_.emplace_back(m);
        });
        auto ops = std::make_shared<IPPOperations>();
        // A carrier for what the handler saw: the chosen printer and the path.
        ops->add(operation::getJobs, [](IPPOperationContext& c) {
            return errorResponse(c.request.requestID, c.handler.resolveTargetPrinter().id + "|" +
                                                          c.handler.requestPathLastComponent() + "|" +
                                                          c.handler.requestHost().value_or("-"));
        });
        auto context = std::make_shared<IPPServiceContext>();
        // Only a value given to the handler. Requests go to server_->port(), the port the listener
        // really has.
        context->port = 8632;
        context->defaultPrinter = fallbackPrinter();
        context->configStore = store_.get();
        context->operations = ops;
        // As the server runs: icons are read on the workers.
        context->jobWorkers = &workers_;
        net::HTTPServerOptions o;
        o.host = "127.0.0.1";
        o.makeHandler = makeIPPHandlerFactory(context);
        auto s = net::HTTPServer::bind(group_, std::move(o));
        // If binding fails, googletest skips the test body but still runs TearDown, where
        // resetting the empty server_ is harmless.
        ASSERT_TRUE(s) << s.error().message;
        server_ = std::move(*s);
        server_->start();
    }
    // The order matters: the server goes first, then the event loops, and the sink last, since a
    // thread still running could log through a lambda that points at this fixture.
    void TearDown() override {
        server_.reset();
        group_.shutdownGracefully();
        log::setSystemLogSink(previousSink_);
    }
    // Replaces the whole list while the server runs. Order counts, because the first printer is
    // the one chosen when the path matches none.
    void savePrinters(const std::vector<std::string>& ids) {
        std::vector<model::PrinterConfig> printers;
        for (const auto& id : ids) {
            model::PrinterConfig p;
            p.id = id;
            printers.push_back(p);
        }
        ASSERT_TRUE(store_->setPrinters(printers));
    }
    std::vector<std::string> messages() {
        // Returns a copy made under the lock, so a test can look through it while the server goes
        // on logging.
        std::lock_guard lock(mu_);
        return messages_;
    }
    std::string chosen(const std::string& target) {
        Reply r = exchange(server_->port(), "POST", target, ippRequest(operation::getJobs, 5));
        // EXPECT rather than ASSERT, as the fatal form needs a function that returns void.
        EXPECT_EQ(r.status, 200);
        return statusMessage(r.body);
    }

    // Declared first and so destroyed last, after the store that was opened while it was in place.
    test::TempHome home_;
    std::unique_ptr<model::ConfigStore> store_;
    net::EventLoopGroup group_{2};
    std::unique_ptr<net::HTTPServer> server_;
    dispatch::WorkerPool workers_{"ipp.test", 2};
    log::SystemLogSink previousSink_;
    std::mutex mu_;
    std::vector<std::string> messages_;
};

} // namespace

TEST_F(IPPHandlerTest, IconRequests) {
    const auto icons = store_->directory() / "icons";
    ASSERT_TRUE(files::createDirectories(icons));
    // The length is explicit: 8 bytes of PNG signature and 6 of "-bytes" make the 14 expected in
    // Content-Length.
    const std::string png("\x89PNG\r\n\x1a\n-bytes", 14);
    ASSERT_TRUE(files::atomicWrite(icons / "p1.png", png));
    ASSERT_TRUE(files::atomicWrite(icons / "p1.icns", "icns"));
    // Lies one level above the icons folder, just where /icon/../secret.png would lead if the name
    // were joined to the folder unchecked.
    ASSERT_TRUE(files::atomicWrite(store_->directory() / "secret.png", "outside"));

    Reply ok = exchange(server_->port(), "GET", "/icon/p1.png");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, png);
    EXPECT_NE(ok.head.find("Content-Type: image/png"), std::string::npos) << ok.head;
    EXPECT_NE(ok.head.find("Content-Length: 14"), std::string::npos) << ok.head;

    // p1.icns exists, so its refusal comes from the extension and not from a missing file. The
    // other targets try a query, a way out of the folder, a subfolder, an absent or empty name and
    // paths that are not icons; all get the same empty 404.
    for (const char* target : {"/icon/p1.icns", "/icon/p1.png?size=2", "/icon/../secret.png", "/icon/..png",
                               "/icon/sub/p1.png", "/icon/missing.png", "/icon/", "/ipp/print/p1", "/"}) {
        Reply r = exchange(server_->port(), "GET", target);
        EXPECT_EQ(r.status, 404) << target;
        EXPECT_TRUE(r.body.empty()) << target;
        EXPECT_NE(r.head.find("Content-Type: application/ipp"), std::string::npos) << target;
        EXPECT_NE(r.head.find("Content-Length: 0"), std::string::npos) << target;
    }
}

TEST_F(IPPHandlerTest, AnIconIsServedOnlyFromARegularFileOfItsSizeWhileIPPGoesOn) {
    // Anyone may ask for an icon. A FIFO there must not stop the server, a
    // link must not serve what it points to (the user's files, a device that
    // never ends), nor anything larger than an icon.
    const auto icons = store_->directory() / "icons";
    ASSERT_TRUE(files::createDirectories(icons));
    ASSERT_TRUE(files::atomicWrite(home_.path() / "private.txt", "the user's own file"));
    // Opening a FIFO for reading normally waits until somebody opens it for writing, and here
    // nobody does, so a plain open would hold a worker for good.
    ASSERT_EQ(::mkfifo((icons / "fifo.png").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", icons / "zero.png");
    std::filesystem::create_symlink(home_.path() / "private.txt", icons / "private.png");
    std::filesystem::create_directory(icons / "folder.png");
    // The limit is inclusive: one byte more is refused, and exactly maxIconBytes is served in full
    // at the end of the test.
    ASSERT_TRUE(files::atomicWrite(icons / "large.png", std::string(IPPHandler::maxIconBytes + 1, 'x')));
    ASSERT_TRUE(files::atomicWrite(icons / "largest.png", std::string(IPPHandler::maxIconBytes, 'x')));
    savePrinters({"p1"});

    // The FIFO is asked for twice because the pool has two workers: if each request blocked one,
    // no icon could be read after the second.
    for (const char* target : {"/icon/fifo.png", "/icon/zero.png", "/icon/private.png", "/icon/folder.png",
                               "/icon/large.png", "/icon/fifo.png"}) {
        Reply r = exchange(server_->port(), "GET", target);
        EXPECT_EQ(r.status, 404) << target;
        EXPECT_TRUE(r.body.empty()) << target;
        // Asked after each refusal to show that IPP requests are still answered. The saved printer
        // p1 makes the answer differ from the built-in "default".
        EXPECT_EQ(chosen("/ipp/print/p1"), "p1|p1|printserver.test:631") << "after " << target;
    }
    EXPECT_EQ(exchange(server_->port(), "GET", "/icon/largest.png").body.size(), IPPHandler::maxIconBytes);
}

TEST_F(IPPHandlerTest, ShortBodyIsRefusedWithoutLogging) {
    // Seven bytes, one short of the 8-byte IPP header: the request id is cut off, so there is
    // nothing an IPP reply could refer to and plain HTTP 400 is the answer.
    Reply r = exchange(server_->port(), "POST", "/ipp/print", std::string("\x02\x00\x00\x04\x00\x00\x01", 7));
    EXPECT_EQ(r.status, 400);
    EXPECT_TRUE(r.body.empty());
    EXPECT_NE(r.head.find("Content-Type: application/ipp"), std::string::npos);
    // Not even the [Device] line appears, so the length is checked before the sender is logged.
    EXPECT_TRUE(messages().empty());
}

// Only getJobs is registered by the fixture, so printJob and getPrinterAttributes count as unknown
// here, like 0x0010. Unknown operations still get the successful reply with the request's own id;
// validateJob and identifyPrinter get it without the "Unknown operation" line.
TEST_F(IPPHandlerTest, BuiltInAndUnknownOperationsAnswerSuccessfulOK) {
    for (std::uint16_t op : {operation::validateJob, operation::identifyPrinter, std::uint16_t{0x0010},
                             operation::printJob, operation::getPrinterAttributes}) {
        Reply r = exchange(server_->port(), "POST", "/ipp/print/x", ippRequest(op, 1234));
        EXPECT_EQ(r.status, 200) << op;
        EXPECT_EQ(r.body, minimalResponse(1234)) << op;
    }
    // A HEAD (or any method but GET) is an IPP request too.
    Reply head = exchange(server_->port(), "PUT", "/ipp/print/x", ippRequest(operation::validateJob, 9));
    EXPECT_EQ(head.body, minimalResponse(9));

    const auto m = messages();
    // Five requests from the loop and the PUT give 6 [Device] lines; operations 16, 2 and 11 add
    // one line each, 9 in all.
    ASSERT_EQ(m.size(), 6u + 3u) << "one [Device] line per request, one line per unregistered operation";
    EXPECT_EQ(m[0], "[Device] mac:unknown (127.0.0.1, user:guest)");
    EXPECT_EQ(std::count(m.begin(), m.end(), "Unknown operation: 16"), 1);
    EXPECT_EQ(std::count(m.begin(), m.end(), "Unknown operation: 2"), 1);
    EXPECT_EQ(std::count(m.begin(), m.end(), "Unknown operation: 11"), 1);
}

TEST_F(IPPHandlerTest, PrinterChoiceFromThePath) {
    // No printers: the start-up default printer.
    EXPECT_EQ(chosen("/ipp/print/b"), "default|b|printserver.test:631");
    // From here on a is first and so the answer for a path that names no printer. The third id
    // holds a literal %20 to show that the path is compared undecoded.
    savePrinters({"a", "b", "B%20c"});
    EXPECT_EQ(chosen("/ipp/print/b"), "b|b|printserver.test:631");
    // Slashes at the end are ignored when the last component is taken, while "/" alone leaves it
    // empty.
    EXPECT_EQ(chosen("/ipp/print/b/"), "b|b|printserver.test:631");
    EXPECT_EQ(chosen("/ipp/print/b//"), "b|b|printserver.test:631");
    EXPECT_EQ(chosen("/"), "a||printserver.test:631");
    EXPECT_EQ(chosen("/ipp/print/zzz"), "a|zzz|printserver.test:631");
    EXPECT_EQ(chosen("/ipp/print/B"), "a|B|printserver.test:631");        // exact match only
    EXPECT_EQ(chosen("/ipp/print/B%20c"), "B%20c|B%20c|printserver.test:631"); // no percent decoding
    // The query stays part of the component, so "b?x=1" is not "b" and the first printer is
    // chosen.
    EXPECT_EQ(chosen("/ipp/print/b?x=1"), "a|b?x=1|printserver.test:631");
}

// Three requests are sent at once, and their replies must come in the same order, although the
// icon is looked up on a worker and the short body could be refused at once.
TEST_F(IPPHandlerTest, KeepAliveConnectionsCarryManyRequests) {
    // The same connection answers an icon miss, a refusal and an IPP reply.
    const int fd = testclient::connectTo("127.0.0.1", server_->port());
    ASSERT_GE(fd, 0);
    const std::string ipp = ippRequest(operation::identifyPrinter, 77);
    std::string batch = "GET /icon/none.png HTTP/1.1\r\nHost: h\r\n\r\n";
    // The 3 bytes of the body must be consumed even though they are refused; left in the stream,
    // "abc" would be read as the start of the next request.
    batch += "POST /ipp/print HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc";
    // Only the last request asks for the connection to be closed; that ends the reading, and it
    // also shows that the 404 and the 400 left the connection open.
    batch += "POST /ipp/print HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: " +
             std::to_string(ipp.size()) + "\r\n\r\n" + ipp;
    const std::string all = testclient::sendAndReadToEnd(fd, batch);
    const auto first = all.find("HTTP/1.1 404");
    const auto second = all.find("HTTP/1.1 400");
    const auto third = all.find("HTTP/1.1 200");
    ASSERT_NE(first, std::string::npos) << all;
    ASSERT_NE(second, std::string::npos) << all;
    ASSERT_NE(third, std::string::npos) << all;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // A minimal reply is 72 bytes long, so the last 72 bytes received must be exactly the body of
    // the third answer.
    EXPECT_EQ(all.substr(all.size() - 72), minimalResponse(77));
}
