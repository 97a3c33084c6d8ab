// The installed Bonjour look-up as delivery and reachability meet it: the
// daemon in a private namespace, or none at all.
#include <gtest/gtest.h>

#include "BrevantoPrintServer/delivery/BonjourLookup.h"
#include "BrevantoPrintServer/delivery/NetworkEndpoints.h"
#include "platform/testing/MDNSNamespace.h"
#include "platform/testing/TempHome.h"

namespace brevanto::server {
namespace {

using namespace std::chrono_literals;

model::PrinterConfig bonjourPrinter(const std::string& uri) {
    model::PrinterConfig p;
    p.id = "desk";
    p.connectionType = "Bonjour";
    p.deviceURI = uri;
    return p;
}

const std::vector<std::uint8_t> job = {'^', 'X', 'A', '^', 'X', 'Z'};

TEST(BonjourLookup, aNameNobodyAnnouncesIsUnreachableAndOffline) {
    test::MDNSNamespace ns;
    ns.setUp("look");
    // A skip or failure inside setUp returns only from setUp, so the test has to leave by itself.
    if (IsSkipped() || HasFatalFailure()) return;
    const Transports transports = withNetworkTransports({});
    // The message below must show %20 as a space and leave out the uuid query.
    const auto printer = bonjourPrinter("bonjour://Nobody%20Here?uuid=1");
    EXPECT_EQ(sendToNetworkPrinter(job, printer, "", transports),
              (DeliveryResult{false, "unreachable: the Bonjour service “Nobody Here” wasn't found"}));
    const auto before = std::chrono::steady_clock::now();
    // The look-up gets half a second; the 2 s bound below leaves room for a slow machine.
    EXPECT_FALSE(probeReachable(printer, 0.5, transports));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s) << "the probe's limit covers the look-up";
}

TEST(BonjourLookup, withoutTheDaemonEveryJobSaysSo) {
    test::TempDir dir;
    // Nothing listens at this path in a fresh folder, so the bus can't be reached even on a
    // computer that runs the daemon.
    const std::string bus = "unix:path=" + (dir.path() / "no_bus").string();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.c_str(), 1);
    // The look-up has to run while the variable is set; it is cleared before the checks so that
    // later tests don't inherit it.
    const auto r = sendToNetworkPrinter(job, bonjourPrinter("bonjour://Desk"), "", withNetworkTransports({}));
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.starts_with("unreachable: Bonjour isn't running on this computer (")) << r.message;
}

} // namespace
} // namespace brevanto::server
