// A real sender with a real MAC address: the server listens in one network
// namespace, the client sends from another over a veth pair, and the
// server's ARP table names the client's interface. Both namespaces are made
// by the test and removed after it (addresses from the 198.51.100.0/24
// documentation range, inside them only).
#include "BrevantoPrintServer/ipp/DeviceIdentity.h"
#include "BrevantoPrintServer/ipp/IPPHandler.h"
#include "BrevantoPrintServer/ipp/IPPWriter.h"
#include "BrevantoPrintServer/ipp/ServerStartup.h"
#include "BrevantoPrintServer/testsupport/NetworkNamespacePair.h"
#include "platform/log/SystemLog.h"
#include "platform/net/EventLoopGroup.h"
#include "platform/net/HTTPServer.h"
#include "platform/testing/TempHome.h"
#include "TestConnection.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace brevanto;
using namespace brevanto::ipp;

namespace {

// Owns the namespace pair and the server that runs inside it. The test body creates the group and
// the server, so either may still be null when TearDown runs after an early failure.
class SenderNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override { machines_.setUp("ipp"); }

    void TearDown() override {
        // Server and loop are taken down in the namespace they were started in, and before the
        // namespaces go. The server is reset first because it was bound to the group. If the setup
        // never completed there is no server side to run this on.
        if (machines_.ready()) machines_.serverSide().sync([&] {
            server_.reset();
            if (group_) group_->shutdownGracefully();
            group_.reset();
        });
        machines_.tearDown();
    }

    // Members are destroyed in reverse order, so the server goes before its group and the group
    // before the namespaces, matching TearDown.
    brevanto::server::testsupport::NetworkNamespacePair machines_;
    std::unique_ptr<net::EventLoopGroup> group_;
    std::unique_ptr<net::HTTPServer> server_;
};

} // namespace

TEST_F(SenderNamespaceTest, SenderOnAnotherMachineIsKnownByItsMAC) {
    test::TempHome home;
    model::ConfigStore store({"Brevanto", "BrevantoPrintColour"}, "printers.json");
    std::mutex mu;
    std::vector<std::string> messages;
    // The sink can be called from the server's loop thread while the test thread reads the list,
    // hence the lock. It captures two locals by reference and so has to be replaced before the
    // test returns.
    auto previous = log::setSystemLogSink([&](std::string_view, std::string_view, std::string_view m) {
        std::lock_guard lock(mu);
        messages.emplace_back(m);
    });

    // The listener and its event loop live in the server's namespace:
    // threads inherit the namespace of the thread that starts them.
    const std::uint16_t port = machines_.serverSide().sync([&]() -> std::uint16_t {
        group_ = std::make_unique<net::EventLoopGroup>(1);
        auto context = std::make_shared<IPPServiceContext>();
        context->defaultPrinter = fallbackPrinter();
        context->configStore = &store;
        context->operations = std::make_shared<IPPOperations>();
        net::HTTPServerOptions o;
        o.host = "198.51.100.1";
        o.makeHandler = makeIPPHandlerFactory(context);
        auto s = net::HTTPServer::bind(*group_, std::move(o));
        // ASSERT macros return without a value and cannot be used in a lambda that returns a port.
        // Zero reports the failed bind, and the check after the call stops the test.
        if (!s) return 0;
        server_ = std::move(*s);
        server_->start();
        return server_->port();
    });
    ASSERT_NE(port, 0);

    IPPWriter w;
    w.appendTag(2);
    w.appendTag(0);
    w.appendUInt16(operation::validateJob);
    w.appendInt32(31);
    w.appendTag(Tag::operationAttributes);
    w.appendText(Tag::nameWithoutLanguage, "requesting-user-name", "veth-user");
    w.appendTag(Tag::endOfAttributes);
    const std::string body = w.take();

    const std::string reply = machines_.clientSide().sync([&] {
        const int fd = testclient::connectTo("198.51.100.1", port);
        if (fd < 0) return std::string();
        // With "Connection: close" the server ends the connection after its reply, so reading to
        // the end does not have to wait out the five seconds of silence.
        const std::string req = "POST /ipp/print HTTP/1.1\r\nHost: 198.51.100.1\r\nConnection: close\r\n"
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        const std::string all = testclient::sendAndReadToEnd(fd, req);
        return all;
    });
    // Guards the subtraction below: with a shorter reply, size() - 72 would wrap around and substr
    // would throw. A failed connection returns an empty string and stops here too.
    ASSERT_GE(reply.size(), 72u) << reply;
    // The HTTP header varies, so only the tail is compared. A minimal IPP reply is 72 bytes long
    // and ends the body.
    EXPECT_EQ(reply.substr(reply.size() - 72), minimalResponse(31));

    log::setSystemLogSink(previous);
    {
        std::lock_guard lock(mu);
        const std::string expected = "[Device] " + *machines_.clientMAC() + " (198.51.100.2, user:veth-user)";
        EXPECT_NE(std::find(messages.begin(), messages.end(), expected), messages.end())
            << "expected " << expected << (messages.empty() ? "" : ", first line " + messages.front());
    }

    // Approval, seen from the server's namespace.
    machines_.serverSide().sync([&] {
        EXPECT_EQ(lookUpMAC("198.51.100.2"), machines_.clientMAC());
        EXPECT_TRUE(isOwnAddress("198.51.100.1"));
        EXPECT_FALSE(isOwnAddress("198.51.100.2"));
        // Only the address is given. The MAC has to come from the ARP table, which is why this
        // runs in the server's namespace after the client has connected.
        DeviceIdentity sender = DeviceIdentity::make(std::string("198.51.100.2"), {});
        EXPECT_EQ(sender.mac, machines_.clientMAC());
        model::PrinterConfigDocument doc;
        EXPECT_FALSE(isAuthorised(sender, doc));
        // The stored MAC is put in upper case to show that letter case does not matter. The
        // disabled entry is tried first, so a matching MAC alone is seen not to be enough.
        std::string upper = *machines_.clientMAC();
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        model::AllowedDevice allowed;
        allowed.mac = upper;
        allowed.enabled = false;
        doc.allowedDevices = {allowed};
        EXPECT_FALSE(isAuthorised(sender, doc));
        doc.allowedDevices[0].enabled = true;
        EXPECT_TRUE(isAuthorised(sender, doc));
        // The server's own address in that namespace counts as local.
        EXPECT_TRUE(isAuthorised(DeviceIdentity{std::string("198.51.100.1"), std::nullopt, {}, {}},
                                 model::PrinterConfigDocument{}));
    });
}
