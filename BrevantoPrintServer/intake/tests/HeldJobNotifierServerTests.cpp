// End to end: the server program, the notifier it starts and the desktop's
// notification service. A job from a device on another machine is held; the
// notification the server shows through its notifier, once clicked, starts
// the configuration app with the link to its Devices settings.
#include "IntakeTestSupport.h"

#include "BrevantoPrintServer/delivery/NotificationTexts.h"
#include "BrevantoPrintServer/testsupport/NetworkNamespacePair.h"
#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "platform/notify/DesktopNotifications.h"
#include "platform/testing/ArgumentRecorder.h"
#include "platform/testing/FakeNotificationService.h"

namespace brevanto::server {
namespace {

using namespace intaketest;
using namespace std::chrono_literals;
using testsupport::RunningServer;
using testsupport::waitFor;

// The programs as they ship: server, notifier and app in one folder (the
// server and the notifier find their neighbours beside themselves).
struct InstalledPrograms {
    test::TempDir dir;
    fs::path server = dir.path() / "BrevantoPrintServer";
    fs::path notifier = dir.path() / "BrevantoPrintNotifier";
    fs::path app = dir.path() / "BrevantoPrintUtility";

    InstalledPrograms() {
        place(SERVER_PATH, server);
        place(NOTIFIER_PATH, notifier);
        // A stand-in for the configuration app that records how it was started.
        test::writeArgumentRecorder(app);
    }
    static void place(const fs::path& from, const fs::path& to) {
        std::error_code ec;
        fs::create_hard_link(from, to, ec);
        if (ec) fs::copy_file(from, to);
    }
};

TEST(IntakeServer, AHeldJobsNotificationOpensTheAppAtItsDevices) {
    testsupport::NetworkNamespacePair machines;
    machines.setUp("hjn");
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    {
        test::TempHome home;
        test::FakeNotificationService desktop("body body-markup actions sound");
        ASSERT_TRUE(desktop.running()) << desktop.failure();
        InstalledPrograms programs;
        test::TempDir printed;
        model::ConfigStore config{{"Brevanto", "BrevantoPrintColour"}, "printers.json"};
        ASSERT_TRUE(config.setPrinters({fileZPLPrinter("labels", printed.path())}));
        RunningServer server(programs.server, machines.serverNamespace());
        ASSERT_GT(server.port(), 0) << server.output();

        const auto port = static_cast<std::uint16_t>(server.port());
        const auto held = machines.clientSide().sync([&] {
            return readReply(postIPP(testsupport::NetworkNamespacePair::serverAddress, port, "/ipp/print/labels",
                                     ippRequest(ipp::operation::printJob, 1,
                                                [](ipp::IPPWriter& w) {
                                                    w.appendText(ipp::Tag::nameWithoutLanguage,
                                                                 "requesting-user-name", "Anna <Packing>");
                                                },
                                                labelPDF())));
        });
        ASSERT_EQ(held.jobState(), 4) << server.output();

        const auto calls = desktop.waitForCalls(1, 15s);
        ASSERT_EQ(calls.size(), 1u) << server.output();
        const auto& shown = calls[0];
        EXPECT_EQ(shown.appName, "Brevanto Print Colour");
        EXPECT_EQ(shown.summary, localizedNotificationText("Print job held", {}));
        EXPECT_EQ(shown.body, notify::escapedMarkup(localizedNotificationText(
                                  "%@ isn't approved to print. Approve it in Brevanto Print ▸ Settings ▸ Devices.",
                                  {"Anna <Packing>"})));
        EXPECT_EQ(shown.actions, (std::vector<std::string>{"default", ""}));
        EXPECT_EQ(shown.hints.at("sound-name"), "message-new-instant");

        // The notifier waits for the click, well past its 2 s without a link.
        std::this_thread::sleep_for(2500ms);
        EXPECT_FALSE(test::recordedArguments(programs.app));
        ASSERT_TRUE(desktop.emitActionInvoked(shown.id, "default"));
        EXPECT_EQ(test::waitForRecordedArguments(programs.app, 10s),
                  std::vector<std::string>{"brevantoprintcolour://devices"});
        EXPECT_EQ(server.output().find("[Notify]"), std::string::npos) << server.output();
    }
    machines.tearDown();
}

TEST(IntakeServer, ANotifierThatFindsNoNotificationServiceIsLoggedOnce) {
    test::TempHome home;
    test::PrivateSessionBus bus; // a session without a notification service
    ASSERT_TRUE(bus.running()) << bus.failure();
    InstalledPrograms programs;
    test::TempDir folders;
    const fs::path labels = folders.path() / "Labels", printed = folders.path() / "printed";
    fs::create_directories(labels);
    model::ConfigStore config{{"Brevanto", "BrevantoPrintColour"}, "printers.json"};
    const auto printer = fileZPLPrinter("labels", printed);
    model::WatchedFolderConfig folder;
    folder.path = labels.string();
    folder.printerID = printer.id;
    ASSERT_TRUE(config.setPrinters({printer}));
    ASSERT_TRUE(config.setWatchedFolders({folder}));
    RunningServer server(programs.server);
    ASSERT_GT(server.port(), 0) << server.output();

    // Each printed file is a "Printed" notification, each through a notifier
    // of its own that ends with its status.
    writeFile(labels / "one.zpl", "^XA^FDone^FS^XZ");
    writeFile(labels / "two.zpl", "^XA^FDtwo^FS^XZ");
    ASSERT_TRUE(waitFor([&] { return fs::exists(labels / "Printed" / "one.zpl") &&
                                     fs::exists(labels / "Printed" / "two.zpl"); }, 20s))
        << server.output();
    const std::string line = "[Notify] No desktop notification service answers on the session bus";
    ASSERT_TRUE(waitFor([&] { return server.output().find(line) != std::string::npos; }, 10s)) << server.output();
    writeFile(labels / "three.zpl", "^XA^FDthree^FS^XZ");
    ASSERT_TRUE(waitFor([&] { return fs::exists(labels / "Printed" / "three.zpl"); }, 20s)) << server.output();
    std::this_thread::sleep_for(1s);
    const auto output = server.output();
    const auto first = output.find(line);
    EXPECT_EQ(output.find(line, first + 1), std::string::npos) << output;
}

} // namespace
} // namespace brevanto::server
