// Senders on another machine: the server listens in one network namespace,
// a device sends from another over a veth pair, so the server sees a real
// foreign address with a real MAC address in its ARP table. Both namespaces
// are made by the test and removed after it (addresses of the
// 198.51.100.0/24 documentation range, inside them only).
#include "RoadTestSupport.h"

#include "BrevantoPrintServer/delivery/NotificationTexts.h"
#include "BrevantoPrintServer/testsupport/NetworkNamespacePair.h"
#include "platform/notify/DesktopNotifications.h"
#include "platform/testing/FakeNotificationService.h"

namespace brevanto::server {
namespace {

using namespace roadtest;
namespace op = ipp::operation;

using testsupport::NetworkNamespacePair;
constexpr const char* serverAddress = NetworkNamespacePair::serverAddress;
constexpr const char* deviceAddress = NetworkNamespacePair::clientAddress;

// Each test gets a new RoadWorld with one file printer, "labels", and an in-process server
// listening in the server-side namespace. Requests go through fromDevice or fromServer, which
// differ only in the namespace the socket is opened in, and so in the sender the server sees. The
// tests then compare the job-state in the reply with what is left behind: a held job (4,
// pending-held) shows up in the configuration's held jobs, a printed one (9, completed) as a file
// in out_.
class SenderNamespaceRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        machines_.setUp("road");
        // A skip or fatal failure inside a called function ends only that function, so SetUp must
        // look for it before it uses the namespaces.
        if (IsSkipped() || HasFatalFailure()) return;
        deviceMAC_ = machines_.clientMAC();

        world_ = std::make_unique<RoadWorld>();
        world_->savePrinters({fileZPLPrinter("labels", out_.path())});
        // The listener's loops start on the server side, so they live there.
        port_ = machines_.serverSide().sync([&]() -> std::uint16_t {
            server_ = std::make_unique<InProcessServer>(*world_, serverAddress);
            return server_->port();
        });
        // InProcessServer's constructor returns quietly when it cannot bind, and its port() then
        // gives 0; this turns that into a failure before a test sends anything.
        ASSERT_NE(port_, 0);
    }

    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, hence the check. The server goes
        // first because its road holds pointers into the world's stores, and it is stopped on the
        // side where its loops were started.
        if (machines_.ready()) machines_.serverSide().sync([&] { server_.reset(); });
        world_.reset();
        machines_.tearDown();
    }

    // Blocks until the answer is in. With no connection or an unreadable answer, readReply leaves
    // the status at 0xFFFF and the attributes empty, so checks for status 0 or a job state fail
    // rather than pass by accident.
    Reply fromDevice(const std::string& body) {
        return machines_.clientSide().sync([&] { return readReply(postIPP(serverAddress, port_, "/ipp/print/labels", body)); });
    }
    // A client on the server's own machine (its own address: approved).
    Reply fromServer(const std::string& body) {
        return machines_.serverSide().sync([&] { return readReply(postIPP(serverAddress, port_, "/ipp/print/labels", body)); });
    }
    // The name is captured by value because the returned function runs later, inside ippRequest,
    // which places the attribute after printer-uri in the operation group.
    static std::function<void(ipp::IPPWriter&)> user(const std::string& name) {
        return [name](ipp::IPPWriter& w) { w.appendText(ipp::Tag::nameWithoutLanguage, "requesting-user-name", name); };
    }
    // Names the job a Send-Document belongs to and marks the document as its last, so a single
    // request completes what Create-Job opened.
    static std::function<void(ipp::IPPWriter&)> lastDocument(std::int32_t id) {
        return [id](ipp::IPPWriter& w) {
            w.appendInteger("job-id", id);
            w.appendBoolean("last-document", true);
        };
    }

    NetworkNamespacePair machines_;
    // Serves both as the sender expected in held jobs and as the key by which tests approve the
    // device.
    std::optional<std::string> deviceMAC_;
    test::TempDir out_;
    std::unique_ptr<RoadWorld> world_;
    std::unique_ptr<InProcessServer> server_;
    std::uint16_t port_ = 0;
};

TEST_F(SenderNamespaceRoadTest, AnUnapprovedDeviceIsHeldUntilItIsApproved) {
    LogCapture log;
    const Reply held = fromDevice(ippRequest(op::printJob, 21, user("veth-user"), labelPDF()));
    // Holding is not an error for the sender: the request succeeds with status 0, and only the
    // job-state tells that nothing was printed yet.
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
    // One file, not two: it comes from request 22. Approving the device this way leaves the job
    // held from request 21 unprinted.
    EXPECT_EQ(filesIn(out_.path()).size(), 1u);
}

TEST_F(SenderNamespaceRoadTest, EveryJobRequestSeesTheApprovalAsItIsOnDiskThen) {
    // The configuration app's own store over the same printers.json.
    model::ConfigStore app({"Brevanto", "BrevantoPrintColour"}, "printers.json");
    // Withdrawing approval keeps the device's entry and sets enabled to false, so the server must
    // read the flag and not just find the MAC address in the list.
    auto approve = [&](bool enabled) {
        model::AllowedDevice device;
        device.mac = *deviceMAC_;
        device.enabled = enabled;
        ASSERT_TRUE(app.setAllowedDevices({device}));
    };

    approve(true);
    EXPECT_EQ(fromDevice(ippRequest(op::printJob, 61, user("veth-user"), labelPDF())).jobState(), 9);
    const Reply created = fromDevice(ippRequest(op::createJob, 62, user("veth-user")));
    ASSERT_TRUE(created.jobID());

    // Taken back between the Create-Job and its document: the document is
    // the job's sender's own, and the job is held.
    approve(false);
    EXPECT_EQ(fromDevice(ippRequest(op::sendDocument, 63, lastDocument(*created.jobID()), labelPDF())).jobState(), 4);
    EXPECT_EQ(fromDevice(ippRequest(op::printJob, 64, user("veth-user"), labelPDF())).jobState(), 4);
    // The two held jobs are the document of request 63 and the whole job of request 64.
    EXPECT_EQ(world_->config.heldJobs().size(), 2u);

    approve(true);
    EXPECT_EQ(fromDevice(ippRequest(op::printJob, 65, user("veth-user"), labelPDF())).jobState(), 9);
    // Requests 61 and 65, sent while the device was approved, make the two files; approving again
    // does not print the two held in between.
    EXPECT_EQ(filesIn(out_.path()).size(), 2u);
}

TEST_F(SenderNamespaceRoadTest, AHeldJobTellsTheDesktopOnceForItsDevice) {
    test::FakeNotificationService desktop; // reads bodies as markup
    ASSERT_TRUE(desktop.running()) << desktop.failure();
    // Contains markup characters, so an unescaped name would change the body the desktop shows.
    const std::string name = "<b>veth</b> & co";
    EXPECT_EQ(fromDevice(ippRequest(op::printJob, 51, user(name), labelPDF())).jobState(), 4);
    EXPECT_EQ(fromDevice(ippRequest(op::printJob, 52, user("second job"), labelPDF())).jobState(), 4);
    ASSERT_EQ(world_->config.heldJobs().size(), 2u);

    const auto calls = desktop.waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // In the language of the test's environment, with the edition's brand.
    EXPECT_EQ(calls[0].summary, localizedNotificationText("Print job held", {}));
    // The raw name is put into the sentence first and the whole text is escaped afterwards, the
    // order the expected body relies on.
    const std::string body = localizedNotificationText(
        "%@ isn't approved to print. Approve it in Brevanto Print ▸ Settings ▸ Devices.", {name});
    EXPECT_EQ(calls[0].body, notify::escapedMarkup(body));
    // The check above uses the same escaping function as its own yardstick; this literal fails if
    // that function stops escaping.
    EXPECT_NE(calls[0].body.find("&lt;b&gt;veth&lt;/b&gt; &amp; co"), std::string::npos) << calls[0].body;
    // waitForCalls returned at the first notification, so a second one needs time to arrive before
    // its absence means anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(desktop.calls().size(), 1u) << "the second job of the device came within 20 s";
}

TEST_F(SenderNamespaceRoadTest, AnotherDeviceCanNeitherFillNorCancelSomeoneElsesJob) {
    const Reply created = fromServer(ippRequest(op::createJob, 31));
    ASSERT_TRUE(created.jobID());
    const std::int32_t id = *created.jobID();

    const Reply refused = fromDevice(ippRequest(op::sendDocument, 32, lastDocument(id), "%PDF-1.4 not yours"));
    // 0x0403 is IPP's client-error-not-authorized. Unlike a new job from an unapproved device,
    // which is accepted and held, a request on another sender's job is refused outright.
    EXPECT_EQ(refused.status, 0x0403);
    EXPECT_EQ(refused.text("status-message"), "Device not authorized to print on this printer.");
    EXPECT_EQ(world_->pending.size(), 1u);
    EXPECT_EQ(world_->pending.totalBytes(), 0u) << "the waiting job is untouched";

    const Reply cancel = fromDevice(ippRequest(op::cancelJob, 33, [id](ipp::IPPWriter& w) { w.appendInteger("job-id", id); }));
    EXPECT_EQ(cancel.status, 0x0403);
    EXPECT_EQ(world_->jobs->job(id)->state, JobState::pending);

    // The owner finishes the same job after both refusals, which shows that neither the foreign
    // document nor the cancel closed it.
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
    // The held job carries the MAC address of the device that sent Create-Job, although the
    // document came from the server's own address.
    EXPECT_EQ(files[0].mac, deviceMAC_);
    EXPECT_EQ(files[0].ippJobID, created.jobID());
    // Its own sender may withdraw it.
    const Reply cancel = fromDevice(ippRequest(op::cancelJob, 43, [&](ipp::IPPWriter& w) {
        w.appendInteger("job-id", *created.jobID());
    }));
    EXPECT_EQ(cancel.status, 0);
    // Cancelling has to clear both places: the held entry in the configuration, so it can no
    // longer be approved, and the state in the job store.
    EXPECT_TRUE(world_->config.heldJobs().empty());
    EXPECT_EQ(world_->jobs->job(*created.jobID())->state, JobState::canceled);
}

} // namespace
} // namespace brevanto::server
