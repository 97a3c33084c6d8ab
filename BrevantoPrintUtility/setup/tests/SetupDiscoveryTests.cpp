// The assistant's own discovery against the real Avahi in a private
// namespace: a printer announced with avahi-publish appears, is matched by
// its name on the printer step and becomes the printer's Bonjour URI, and
// the browsing ends when the sheet does.
#include <gtest/gtest.h>

#include <unistd.h>

#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/services/tests/QtEventLoop.h"
#include "BrevantoPrintUtility/setup/SetupAssistantController.h"
#include "platform/testing/MDNSNamespace.h"
#include "platform/testing/TestChild.h"
#include "platform/usb/fake/FakeUSBBackend.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::utility::SetupAssistant;
using namespace std::chrono_literals;

TEST(SetupDiscoveryAvahi, AnAnnouncedPrinterIsMatchedByItsNameAndBrowsingEndsWithTheSheet) {
    test::MDNSNamespace ns;
    ns.setUp("setup");
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
    test::qtApplication();

    SetupAssistantController::Environment env;
    env.usbBackend = std::make_shared<usb::FakeUSBBackend>();
    SetupAssistantController controller(std::move(env));
    controller.startDiscovery();

    const std::string tag = std::to_string(::getpid());
    const std::string name = "EPSON CW-C6000Ae " + tag;
    test::TestChild publisher(ns.inside({"avahi-publish", "-s", name, "_ipp._tcp", "631", "UUID=S-" + tag}));
    ASSERT_TRUE(publisher.started());
    auto announced = [&] {
        for (const auto& p : controller.bonjourPrinters())
            if (p.name == name) return true;
        return false;
    };
    ASSERT_TRUE(test::pumpUntil(announced, 30s));

    controller.select(Choice::bonjour("S-" + tag));
    controller.goForward();
    EXPECT_EQ(controller.state().step, Step::printer);
    EXPECT_EQ(controller.state().make, "Epson");
    EXPECT_EQ(controller.state().model, "CW-C6000Ae");
    EXPECT_EQ(controller.state().matchNote, "Detected Epson from its name — check the model is right.");
    EXPECT_EQ(connectionSummary(controller.state(), controller.devices()), "Bonjour \u00b7 " + name);
    std::unique_ptr<PrinterSettings> printer(buildPrinter(controller.state(), controller.devices()));
    EXPECT_EQ(printer->deviceURI().toStdString(), "bonjour://" + name + "?uuid=S-" + tag);

    controller.stopDiscovery();
    EXPECT_TRUE(controller.bonjour().discovery().browsers.empty());
    EXPECT_TRUE(controller.bonjour().printers().empty());
    // A second opening starts one set of browsers again, not two.
    controller.startDiscovery();
    EXPECT_EQ(controller.bonjour().discovery().browsers.size(), controller.bonjour().discovery().serviceTypes.size());
    ASSERT_TRUE(test::pumpUntil(announced, 30s));
    controller.stopDiscovery();
}
