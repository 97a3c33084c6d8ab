// A real sender with a real MAC address: the server listens in one network
// namespace, the client sends from another over a veth pair, and the
// server's ARP table names the client's interface. Both namespaces are made
// by the test and removed after it (addresses from the 198.51.100.0/24
// documentation range, inside them only).
#include "BrevantoPrintServer/ipp/DeviceIdentity.h"
#include "BrevantoPrintServer/ipp/IPPHandler.h"
#include "BrevantoPrintServer/ipp/IPPWriter.h"
#include "BrevantoPrintServer/ipp/ServerStartup.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/SystemLog.h"
#include "platform/net/EventLoopGroup.h"
#include "platform/net/HTTPServer.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"
#include "platform/text/Numbers.h"
#include "TestConnection.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <mutex>

using namespace brevanto;
using namespace brevanto::ipp;

namespace {

bool run(const std::vector<std::string>& argv, std::string* output = nullptr) {
    auto r = process::run(argv, {.input = {}, .timeLimit = std::chrono::seconds(10), .workingDirectory = {}, .environment = {}});
    if (r && output) *output = r->output;
    return r && r->succeeded();
}

// Moves the calling thread into the named namespace.
bool enterNamespace(const std::string& name) {
    const std::string path = "/run/netns/" + name;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

class SenderNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::isRoot()) GTEST_SKIP() << "network namespaces need root";
        const std::string id = numbers::toString(static_cast<std::int64_t>(::getpid()));
        nsServer_ = "brv-ipp-s" + id;
        nsClient_ = "brv-ipp-c" + id;
        const std::string vs = "bvs" + id, vc = "bvc" + id;
        if (!run({"ip", "netns", "add", nsServer_})) GTEST_SKIP() << "cannot create network namespaces here";
        made_ = true;
        ASSERT_TRUE(run({"ip", "netns", "add", nsClient_}));
        ASSERT_TRUE(run({"ip", "link", "add", vs, "netns", nsServer_, "type", "veth", "peer", "name", vc, "netns",
                         nsClient_}));
        ASSERT_TRUE(run({"ip", "-n", nsServer_, "addr", "add", "198.51.100.1/24", "dev", vs}));
        ASSERT_TRUE(run({"ip", "-n", nsClient_, "addr", "add", "198.51.100.2/24", "dev", vc}));
        for (const auto& [ns, dev] : {std::pair{nsServer_, vs}, std::pair{nsClient_, vc}}) {
            ASSERT_TRUE(run({"ip", "-n", ns, "link", "set", dev, "up"}));
            ASSERT_TRUE(run({"ip", "-n", ns, "link", "set", "lo", "up"}));
        }
        std::string link;
        ASSERT_TRUE(run({"ip", "-n", nsClient_, "-br", "link", "show", "dev", vc}, &link));
        clientMAC_ = macFromARPOutput(link);
        ASSERT_TRUE(clientMAC_) << link;

        serverQueue_ = std::make_unique<dispatch::SerialQueue>("test.ns.server");
        clientQueue_ = std::make_unique<dispatch::SerialQueue>("test.ns.client");
        ASSERT_TRUE(serverQueue_->sync([&] { return enterNamespace(nsServer_); }));
        ASSERT_TRUE(clientQueue_->sync([&] { return enterNamespace(nsClient_); }));
    }

    void TearDown() override {
        if (serverQueue_) serverQueue_->sync([&] {
            server_.reset();
            if (group_) group_->shutdownGracefully();
            group_.reset();
        });
        serverQueue_.reset();
        clientQueue_.reset();
        if (made_) {
            run({"ip", "netns", "del", nsServer_});
            run({"ip", "netns", "del", nsClient_});
        }
    }

    std::string nsServer_, nsClient_;
    bool made_ = false;
    std::optional<std::string> clientMAC_;
    std::unique_ptr<dispatch::SerialQueue> serverQueue_, clientQueue_;
    std::unique_ptr<net::EventLoopGroup> group_;
    std::unique_ptr<net::HTTPServer> server_;
};

} // namespace

TEST_F(SenderNamespaceTest, SenderOnAnotherMachineIsKnownByItsMAC) {
    test::TempHome home;
    model::ConfigStore store({"Brevanto", "BrevantoPrintColour"}, "printers.json");
    std::mutex mu;
    std::vector<std::string> messages;
    auto previous = log::setSystemLogSink([&](std::string_view, std::string_view, std::string_view m) {
        std::lock_guard lock(mu);
        messages.emplace_back(m);
    });

    // The listener and its event loop live in the server's namespace:
    // threads inherit the namespace of the thread that starts them.
    const std::uint16_t port = serverQueue_->sync([&]() -> std::uint16_t {
        group_ = std::make_unique<net::EventLoopGroup>(1);
        auto context = std::make_shared<IPPServiceContext>();
        context->defaultPrinter = fallbackPrinter();
        context->configStore = &store;
        context->operations = std::make_shared<IPPOperations>();
        net::HTTPServerOptions o;
        o.host = "198.51.100.1";
        o.makeHandler = makeIPPHandlerFactory(context);
        auto s = net::HTTPServer::bind(*group_, std::move(o));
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

    const std::string reply = clientQueue_->sync([&] {
        const int fd = testclient::connectTo("198.51.100.1", port);
        if (fd < 0) return std::string();
        const std::string req = "POST /ipp/print HTTP/1.1\r\nHost: 198.51.100.1\r\nConnection: close\r\n"
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        const std::string all = testclient::sendAndReadToEnd(fd, req);
        return all;
    });
    ASSERT_GE(reply.size(), 72u) << reply;
    EXPECT_EQ(reply.substr(reply.size() - 72), minimalResponse(31));

    log::setSystemLogSink(previous);
    {
        std::lock_guard lock(mu);
        const std::string expected = "[Device] " + *clientMAC_ + " (198.51.100.2, user:veth-user)";
        EXPECT_NE(std::find(messages.begin(), messages.end(), expected), messages.end())
            << "expected " << expected << (messages.empty() ? "" : ", first line " + messages.front());
    }

    // Approval, seen from the server's namespace.
    serverQueue_->sync([&] {
        EXPECT_EQ(lookUpMAC("198.51.100.2"), clientMAC_);
        EXPECT_TRUE(isOwnAddress("198.51.100.1"));
        EXPECT_FALSE(isOwnAddress("198.51.100.2"));
        DeviceIdentity sender = DeviceIdentity::make(std::string("198.51.100.2"), {});
        EXPECT_EQ(sender.mac, clientMAC_);
        model::PrinterConfigDocument doc;
        EXPECT_FALSE(isAuthorised(sender, doc));
        std::string upper = *clientMAC_;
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
