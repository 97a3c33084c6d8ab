// Registration against a real avahi-daemon in a private namespace, looked at
// with avahi-browse there; nothing reaches the real network.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/dispatch/Dispatch.h"
#include "platform/dnssd/ServiceRegistration.h"
#include "platform/testing/MDNSNamespace.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace std::chrono_literals;

namespace {

// Joins the entries in TXT wire form, each after one byte with its length: "txtvers=1" becomes a
// byte 9 and then its nine characters. An entry may have at most 255 bytes for that byte to hold
// its length.
std::string txtRecord(const std::vector<std::string>& entries) {
    std::string out;
    for (const auto& e : entries) {
        out.push_back(static_cast<char>(e.size()));
        out += e;
    }
    return out;
}

// The replies of registrations, as they arrive on their queue.
struct Replies {
    dispatch::SerialQueue queue{"dnssd.tests.replies"};
    std::mutex mutex;
    std::condition_variable arrived;
    // Replies are kept and not consumed, so waitFor also finds one that came before it was called.
    std::vector<std::pair<int, std::string>> got;

    // The callback captures this object, which must therefore outlive the registrations that may
    // still reply.
    dnssd::DNSSDConnection::Reply recorder() {
        return [this](int code, const std::string& name) {
            EXPECT_TRUE(queue.isCurrent());
            std::lock_guard lock(mutex);
            got.emplace_back(code, name);
            arrived.notify_all();
        };
    }
    // Waits up to 20 seconds for this exact pair of code and name, wherever it stands among the
    // replies; false when it has not come by then.
    bool waitFor(int code, const std::string& name) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, 20s, [&] {
            return std::find(got.begin(), got.end(), std::pair(code, name)) != got.end();
        });
    }
};

bool holds(const std::vector<test::BrowsedService>& seen, const std::string& name) {
    return std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return s.name == name; });
}

TEST(ServiceRegistration, splitsSubtypesIntoAvahisNames) {
    const auto plain = dnssd::ServiceRegistration::splitType("_ipp._tcp");
    EXPECT_EQ(plain.base, "_ipp._tcp");
    EXPECT_TRUE(plain.subtypes.empty());
    // The empty part between the two commas is dropped, and each subtype left is put before
    // "._sub." and the base type.
    const auto two = dnssd::ServiceRegistration::splitType("_ipp._tcp,_universal,,_print");
    EXPECT_EQ(two.base, "_ipp._tcp");
    EXPECT_EQ(two.subtypes, (std::vector<std::string>{"_universal._sub._ipp._tcp", "_print._sub._ipp._tcp"}));
}

// Takes two registrations of one name through announcement, conflict and withdrawal. The daemon
// works asynchronously, so a step waits for a reply or a browse result before the next one builds
// on it.
TEST(ServiceRegistration, publishesTheServiceWithItsSubtypeAndTXTAndRenamesASecondOfTheSameName) {
    test::MDNSNamespace ns;
    ns.setUp("reg");
    // A skip or a fatal failure inside setUp returns from setUp alone, so the test has to leave by
    // itself.
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
    auto connection = dnssd::DNSSDConnection::open();
    ASSERT_TRUE(connection) << connection.error().description;
    Replies replies;

    const std::string name = "Desk Printer " + std::to_string(::getpid());
    const std::vector<std::string> txt = {"txtvers=1", "rp=ipp/print/desk", "note=Shop; back room", "ty=Desk"};
    dnssd::ServiceDescription service{name, "_ipp._tcp,_universal", 8632, txtRecord(txt)};
    auto first = (*connection)->registerService(service, replies.queue, replies.recorder());
    ASSERT_TRUE(first) << first.error().description;
    // Code 0 with the name as requested: registered, and not renamed.
    ASSERT_TRUE(replies.waitFor(0, name));

    auto seen = ns.browseUntil("_ipp._tcp", [&](const auto& s) { return holds(s, name); });
    const auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.name == name; });
    ASSERT_NE(it, seen.end());
    EXPECT_EQ(it->type, "_ipp._tcp");
    EXPECT_EQ(it->port, 8632);
    // Both lists are sorted because the order of the TXT entries is not what is tested.
    auto entries = it->txt;
    std::sort(entries.begin(), entries.end());
    auto wanted = txt;
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(entries, wanted);
    EXPECT_TRUE(holds(ns.browseUntil("_universal._sub._ipp._tcp", [&](const auto& s) { return holds(s, name); }), name));

    // The same name for another service of this computer: Avahi's
    // alternative name. (Records equal to the first one's would not
    // conflict; they would merely be announced twice.)
    service.type = "_ipp._tcp";
    service.txt = txtRecord({"txtvers=1", "rp=ipp/print/other"});
    auto second = (*connection)->registerService(service, replies.queue, replies.recorder());
    ASSERT_TRUE(second) << second.error().description;
    ASSERT_TRUE(replies.waitFor(0, name + " #2"));
    EXPECT_TRUE(holds(ns.browseUntil("_ipp._tcp", [&](const auto& s) { return holds(s, name + " #2"); }), name + " #2"));

    // Freeing withdraws; the other stays, without the subtype it never had.
    replies.queue.sync([&] { first->reset(); });
    // A withdrawal takes time to show, so browsing goes on until the first name is gone.
    seen = ns.browseUntil("_ipp._tcp", [&](const auto& s) { return !holds(s, name); });
    EXPECT_FALSE(holds(seen, name));
    EXPECT_TRUE(holds(seen, name + " #2"));
    EXPECT_FALSE(holds(ns.browse("_universal._sub._ipp._tcp"), name + " #2"));

    // A TXT record whose lengths do not add up is refused before Avahi sees it.
    auto broken = (*connection)->registerService({"Broken", "_ipp._tcp", 8632, std::string("\x09short", 6)},
                                                 replies.queue, replies.recorder());
    // The first byte promises 9 bytes but just the 5 of "short" follow, so registerService itself
    // returns the error and there is no reply to wait for.
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, dnssd::DNSSDFailure::failed);
    // Reset on the reply queue, which is serial, so no reply is being handled while the
    // registration goes.
    replies.queue.sync([&] { second->reset(); });
    EXPECT_FALSE((*connection)->lost());
}

TEST(ServiceRegistration, withoutADaemonTheConnectionFailsWithAvahisCode) {
    test::TempDir dir;
    // The D-Bus library takes the system bus address from the environment. A socket path that
    // nothing has created makes connecting fail, whether or not the machine runs a daemon.
    const std::string bus = "unix:path=" + (dir.path() / "no_bus").string();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.c_str(), 1);
    auto c = dnssd::DNSSDConnection::open();
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().kind, dnssd::DNSSDFailure::unavailable);
    // Avahi's error codes are negative, so this tells its code from the 0 of a success.
    EXPECT_LT(c.error().code, 0);
    EXPECT_EQ(c.error().description, dnssd::DNSSDConnection::describe(c.error().code));
}

} // namespace
