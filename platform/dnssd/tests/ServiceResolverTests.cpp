// Resolution against a real avahi-daemon in a private namespace, where
// avahi-publish announces the service; nothing reaches the real network.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>

#include "platform/dnssd/ServiceResolver.h"
#include "platform/process/Process.h"
#include "platform/testing/MDNSNamespace.h"
#include "platform/testing/TempHome.h"
#include "platform/testing/TestChild.h"

using namespace brevanto;
using namespace std::chrono_literals;

namespace {

// Resolving until the announcement has settled (Avahi probes the name first).
std::expected<dnssd::ResolvedService, dnssd::DNSSDError> resolveWhenAnnounced(const std::string& name) {
    // Starts as an error, so there is something to return even if the loop body does not run.
    std::expected<dnssd::ResolvedService, dnssd::DNSSDError> r =
        std::unexpected(dnssd::DNSSDError{dnssd::DNSSDFailure::timedOut, "never tried"});
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
        // A try is cut at 3 seconds, so the last one may end up to 3 seconds after the 20 are
        // over. The final dots also exercise their removal in resolveService.
        r = dnssd::resolveService(name, "_pdl-datastream._tcp.", "local.", 3s);
        if (r) break;
        // A try can fail well before its limit; the pause keeps the loop from spinning then.
        std::this_thread::sleep_for(200ms);
    }
    return r;
}

TEST(ServiceResolver, findsTheHostAndPortOfAnAnnouncedServiceByItsName) {
    test::MDNSNamespace ns;
    ns.setUp("res");
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
    const std::string name = "Label Printer " + std::to_string(::getpid());
    // The publisher has to stay alive during the lookup, because avahi-publish withdraws the
    // service when it exits.
    test::TestChild publisher(ns.inside({"avahi-publish", "-s", name, "_pdl-datastream._tcp", "9123"}));
    ASSERT_TRUE(publisher.started()) << publisher.error();

    auto found = resolveWhenAnnounced(name);
    ASSERT_TRUE(found) << found.error().description;
    EXPECT_EQ(found->port, 9123);
    // The lookup runs on every interface and keeps the first answer, so either address may come
    // back.
    EXPECT_TRUE(found->address == "10.231.0.1" || found->address == "10.231.0.2") << found->address;
    EXPECT_NE(found->hostName.find(".local"), std::string::npos) << found->hostName;

    // A name nobody announces is not found within Avahi's own time, nor
    // after the caller's limit when that is shorter.
    auto missing = dnssd::resolveService("Nobody " + name, "_pdl-datastream._tcp", "local", 10s);
    ASSERT_FALSE(missing);
    // With 10 seconds allowed Avahi gives up first, and its timeout error is mapped to notFound.
    EXPECT_EQ(missing.error().kind, dnssd::DNSSDFailure::notFound) << missing.error().description;
    const auto before = std::chrono::steady_clock::now();
    auto cut = dnssd::resolveService("Nobody " + name, "_pdl-datastream._tcp", "local", 300ms);
    ASSERT_FALSE(cut);
    // Here the 300 ms run out first, which gives the caller's own timedOut. The 2 second bound
    // below shows that the call did not sit out Avahi's longer time.
    EXPECT_EQ(cut.error().kind, dnssd::DNSSDFailure::timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

TEST(ServiceResolver, withoutADaemonFailsAtOnceAsUnavailable) {
    test::TempDir dir;
    // No socket exists at this path, so opening the connection fails and resolveService returns
    // that error before it makes a resolver or waits.
    const std::string bus = "unix:path=" + (dir.path() / "no_bus").string();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.c_str(), 1);
    auto r = dnssd::resolveService("Desk", "_pdl-datastream._tcp.", "local.", 5s);
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, dnssd::DNSSDFailure::unavailable) << r.error().description;
}

} // namespace
