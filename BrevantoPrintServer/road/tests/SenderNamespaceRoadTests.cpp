// Senders on another machine: the server listens in one network namespace,
// a device sends from another over a veth pair, so the server sees a real
// foreign address with a real MAC address in its ARP table. Both namespaces
// are made by the test and removed after it (addresses of the
// 198.51.100.0/24 documentation range, inside them only).
#include "RoadTestSupport.h"

#include <fcntl.h>
#include <sched.h>

#include "platform/dispatch/Dispatch.h"
#include "platform/process/Process.h"
#include "platform/text/Numbers.h"

namespace brevanto::server {
namespace {

using namespace roadtest;
namespace op = ipp::operation;

constexpr const char* serverAddress = "198.51.100.1";
constexpr const char* deviceAddress = "198.51.100.2";

bool run(const std::vector<std::string>& argv, std::string* output = nullptr) {
    process::RunOptions o;
    o.timeLimit = std::chrono::seconds(10);
    auto r = process::run(argv, o);
    if (r && output) *output = r->output;
    return r && r->succeeded();
}

bool enterNamespace(const std::string& name) {
    const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

class SenderNamespaceRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::isRoot()) GTEST_SKIP() << "network namespaces need root";
        const std::string id = numbers::toString(static_cast<std::int64_t>(::getpid()));
        nsServer_ = "brv-road-s" + id;
        nsDevice_ = "brv-road-d" + id;
        const std::string vs = "brs" + id, vd = "brd" + id;
        if (!run({"ip", "netns", "add", nsServer_})) GTEST_SKIP() << "cannot create network namespaces here";
        made_ = true;
        ASSERT_TRUE(run({"ip", "netns", "add", nsDevice_}));
        ASSERT_TRUE(run({"ip", "link", "add", vs, "netns", nsServer_, "type", "veth", "peer", "name", vd, "netns",
                         nsDevice_}));
        ASSERT_TRUE(run({"ip", "-n", nsServer_, "addr", "add", std::string(serverAddress) + "/24", "dev", vs}));
        ASSERT_TRUE(run({"ip", "-n", nsDevice_, "addr", "add", std::string(deviceAddress) + "/24", "dev", vd}));
        for (const auto& [ns, dev] : {std::pair{nsServer_, vs}, std::pair{nsDevice_, vd}}) {
            ASSERT_TRUE(run({"ip", "-n", ns, "link", "set", dev, "up"}));
            ASSERT_TRUE(run({"ip", "-n", ns, "link", "set", "lo", "up"}));
        }
        std::string link;
        ASSERT_TRUE(run({"ip", "-n", nsDevice_, "-br", "link", "show", "dev", vd}, &link));
        deviceMAC_ = ipp::macFromARPOutput(link);
        ASSERT_TRUE(deviceMAC_) << link;

        serverSide_ = std::make_unique<dispatch::SerialQueue>("test.road.server");
        deviceSide_ = std::make_unique<dispatch::SerialQueue>("test.road.device");
        ASSERT_TRUE(serverSide_->sync([&] { return enterNamespace(nsServer_); }));
        ASSERT_TRUE(deviceSide_->sync([&] { return enterNamespace(nsDevice_); }));

        world_ = std::make_unique<RoadWorld>();
        world_->savePrinters({fileZPLPrinter("labels", out_.path())});
        // The listener's loops start on the server side, so they live there.
        port_ = serverSide_->sync([&]() -> std::uint16_t {
            server_ = std::make_unique<InProcessServer>(*world_, serverAddress);
            return server_->port();
        });
        ASSERT_NE(port_, 0);
    }

    void TearDown() override {
        if (serverSide_) serverSide_->sync([&] { server_.reset(); });
        serverSide_.reset();
        deviceSide_.reset();
        world_.reset();
        if (made_) {
            run({"ip", "netns", "del", nsServer_});
            run({"ip", "netns", "del", nsDevice_});
        }
    }

    Reply fromDevice(const std::string& body) {
        return deviceSide_->sync([&] { return readReply(postIPP(serverAddress, port_, "/ipp/print/labels", body)); });
    }
    // A client on the server's own machine (its own address: approved).
    Reply fromServer(const std::string& body) {
        return serverSide_->sync([&] { return readReply(postIPP(serverAddress, port_, "/ipp/print/labels", body)); });
    }
    static std::function<void(ipp::IPPWriter&)> user(const std::string& name) {
        return [name](ipp::IPPWriter& w) { w.appendText(ipp::Tag::nameWithoutLanguage, "requesting-user-name", name); };
    }
    static std::function<void(ipp::IPPWriter&)> lastDocument(std::int32_t id) {
        return [id](ipp::IPPWriter& w) {
            w.appendInteger("job-id", id);
            w.appendBoolean("last-document", true);
        };
    }

    std::string nsServer_, nsDevice_;
    bool made_ = false;
    std::optional<std::string> deviceMAC_;
    std::unique_ptr<dispatch::SerialQueue> serverSide_, deviceSide_;
    test::TempDir out_;
    std::unique_ptr<RoadWorld> world_;
    std::unique_ptr<InProcessServer> server_;
    std::uint16_t port_ = 0;
};

TEST_F(SenderNamespaceRoadTest, AnUnapprovedDeviceIsHeldUntilItIsApproved) {
    LogCapture log;
    const Reply held = fromDevice(ippRequest(op::printJob, 21, user("veth-user"), labelPDF()));
    ASSERT_EQ(held.status, 0);
    EXPECT_EQ(held.jobState(), 4);
    const auto files = world_->config.heldJobs();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].mac, deviceMAC_);
    EXPECT_EQ(files[0].ip, deviceAddress);
    EXPECT_EQ(files[0].userName, "veth-user");
    EXPECT_EQ(files[0].printerID, "labels");
    EXPECT_EQ(files[0].ippJobID, held.jobID());
    EXPECT_TRUE(world_->history.records().empty());
    EXPECT_TRUE(filesIn(out_.path()).empty());
    EXPECT_TRUE(log.contains("[Access] HELD job from " + *deviceMAC_ + " (198.51.100.2, user:veth-user) — awaiting approval."))
        << log.all();

    model::AllowedDevice allowed;
    allowed.mac = *deviceMAC_;
    allowed.enabled = true;
    ASSERT_TRUE(world_->config.setAllowedDevices({allowed}));
    const Reply printed = fromDevice(ippRequest(op::printJob, 22, user("veth-user"), labelPDF()));
    EXPECT_EQ(printed.jobState(), 9);
    EXPECT_EQ(filesIn(out_.path()).size(), 1u);
}

TEST_F(SenderNamespaceRoadTest, AnotherDeviceCanNeitherFillNorCancelSomeoneElsesJob) {
    const Reply created = fromServer(ippRequest(op::createJob, 31));
    ASSERT_TRUE(created.jobID());
    const std::int32_t id = *created.jobID();

    const Reply refused = fromDevice(ippRequest(op::sendDocument, 32, lastDocument(id), "%PDF-1.4 not yours"));
    EXPECT_EQ(refused.status, 0x0403);
    EXPECT_EQ(refused.text("status-message"), "Device not authorized to print on this printer.");
    EXPECT_EQ(world_->pending.size(), 1u);
    EXPECT_EQ(world_->pending.totalBytes(), 0u) << "the waiting job is untouched";

    const Reply cancel = fromDevice(ippRequest(op::cancelJob, 33, [id](ipp::IPPWriter& w) { w.appendInteger("job-id", id); }));
    EXPECT_EQ(cancel.status, 0x0403);
    EXPECT_EQ(world_->jobs->job(id)->state, JobState::pending);

    const Reply printed = fromServer(ippRequest(op::sendDocument, 34, lastDocument(id), labelPDF()));
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.jobState(), 9);
    EXPECT_EQ(filesIn(out_.path()).size(), 1u);
}

TEST_F(SenderNamespaceRoadTest, TheCreateJobsSenderDecidesEvenWhenAnApprovedOneSendsTheDocument) {
    const Reply created = fromDevice(ippRequest(op::createJob, 41, user("veth-user")));
    ASSERT_TRUE(created.jobID());
    const Reply held = fromServer(ippRequest(op::sendDocument, 42, lastDocument(*created.jobID()), labelPDF()));
    EXPECT_EQ(held.status, 0);
    EXPECT_EQ(held.jobState(), 4);
    const auto files = world_->config.heldJobs();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].mac, deviceMAC_);
    EXPECT_EQ(files[0].ippJobID, created.jobID());
    // Its own sender may withdraw it.
    const Reply cancel = fromDevice(ippRequest(op::cancelJob, 43, [&](ipp::IPPWriter& w) {
        w.appendInteger("job-id", *created.jobID());
    }));
    EXPECT_EQ(cancel.status, 0);
    EXPECT_TRUE(world_->config.heldJobs().empty());
    EXPECT_EQ(world_->jobs->job(*created.jobID())->state, JobState::canceled);
}

} // namespace
} // namespace brevanto::server
