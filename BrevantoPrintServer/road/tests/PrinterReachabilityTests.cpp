// Whether a printer can take a job: the 15 s answer of network and Bonjour
// printers, USB asked every time, the detail texts, and real probes.
#include "RoadTestSupport.h"

#include "BrevantoPrintServer/delivery/BonjourLookup.h"
#include "BrevantoPrintServer/delivery/NetworkEndpoints.h"
#include "platform/process/Process.h"
#include "platform/testing/MDNSNamespace.h"

namespace brevanto::server {
namespace {

using namespace roadtest;
using Steady = std::chrono::steady_clock;

// Starts from rawTCPPrinter and then overwrites its connection type, so a test can pair a URI with
// a type string that names no known kind of printer.
model::PrinterConfig printerOf(const std::string& id, const std::string& type, const std::string& uri) {
    model::PrinterConfig p = rawTCPPrinter(id, uri);
    p.connectionType = type;
    return p;
}

// A checker whose probe answers `answer` and counts, on a clock the test moves.
struct Scripted {
    // These fields come before the checker because members are initialised in declaration order,
    // and its callbacks read and change them.
    int probes = 0;
    int usbChecks = 0;
    bool answer = false;
    bool attached = false;
    Steady::time_point now{};
    // The callbacks capture this, so a Scripted has to stay where it was built: a copy's checker
    // would still count and answer through the original object.
    PrinterReachability reachability{[this](const model::PrinterConfig&, double limit) {
                                         // The limit handed to the probe is part of the contract:
                                         // 2.0 for Network and Bonjour alike.
                                         EXPECT_EQ(limit, 2.0);
                                         ++probes;
                                         return answer;
                                     },
                                     [this] { return now; },
                                     [this](const model::PrinterConfig&) {
                                         ++usbChecks;
                                         return attached;
                                     }};
};

TEST(PrinterReachability, ANetworkAnswerServesFifteenSeconds) {
    for (const char* type : {"Network", "Bonjour"}) {
        SCOPED_TRACE(type);
        // Both rounds use the id "net", so each needs a fresh checker; a shared one would carry
        // the first type's cached answer into the second round.
        Scripted s;
        const auto printer = printerOf("net", type, "192.0.2.10:9100");
        EXPECT_FALSE(s.reachability.isReachable(printer));
        s.answer = true;
        s.now += std::chrono::milliseconds(14900);
        // The printer would answer now, but the entry from time 0 still says false and the probe
        // count stays at 1.
        EXPECT_FALSE(s.reachability.isReachable(printer)) << "14.9 s old: the cached answer";
        EXPECT_EQ(s.probes, 1);
        s.now += std::chrono::milliseconds(100);
        // The boundary is exclusive: 14900 ms + 100 ms makes the entry exactly 15 s old, which
        // already counts as expired.
        EXPECT_TRUE(s.reachability.isReachable(printer)) << "15.0 s old: probed again";
        EXPECT_EQ(s.probes, 2);
        EXPECT_EQ(s.reachability.cachedDetail("net"), "");
        // A live probe refreshes the entry the cached answers come from.
        s.answer = false;
        s.now += std::chrono::seconds(3);
        // The entry is only 3 s old and says true, so isReachable would not have asked;
        // probePrinter does, which makes this the third probe.
        EXPECT_EQ(s.reachability.probePrinter(printer).reachable, false);
        s.now += std::chrono::seconds(10);
        // On the test clock the true answer dates from 15 s, the live probe from 18 s, and it is
        // now 28 s. The true entry would be 13 s old and still valid, so false shows that the live
        // probe replaced it, and the count of 3 shows that nothing was asked again.
        EXPECT_FALSE(s.reachability.isReachable(printer));
        EXPECT_EQ(s.probes, 3);
    }
}

TEST(PrinterReachability, DetailsSayWhyAPrinterIsUnreachable) {
    Scripted s;
    // The device URI exactly as configured, whatever it is.
    const std::string uri = "socket://Lager Drucker.local:9100/?queue=a&b";
    EXPECT_EQ(s.reachability.probePrinter(printerOf("net", "Network", uri)),
              (PrinterReachability::Answer{false, "No answer from " + uri}));
    EXPECT_EQ(s.reachability.cachedDetail("net"), "No answer from " + uri);
    EXPECT_EQ(s.reachability.probePrinter(printerOf("bj", "Bonjour", "bonjour://Desk")),
              (PrinterReachability::Answer{false, "Bonjour printer not found"}));
    EXPECT_EQ(s.reachability.probePrinter(printerOf("usb", "USB", "usb://DYMO/LabelWriter?serial=1")),
              (PrinterReachability::Answer{false, "USB printer not connected"}));
    // An unknown id gives the same empty text as a reachable printer, so an empty detail alone
    // does not prove that a probe took place.
    EXPECT_EQ(s.reachability.cachedDetail("never-probed"), "");
    // Only the Network and Bonjour printers went through the probe; the USB one went to the
    // attachment check.
    EXPECT_EQ(s.probes, 2);
}

TEST(PrinterReachability, OtherConnectionsAlwaysCountAndUnknownSpellingsAreOthers) {
    Scripted s;
    // Connection types are compared exactly: "usb" and "network" are not
    // USB or Network printers, so nothing is asked of them.
    for (const char* type : {"PDF", "RawToFile", "Bluetooth", "usb", "network", "BONJOUR", ""}) {
        SCOPED_TRACE(type);
        const auto printer = printerOf(std::string("p-") + type, type, "192.0.2.10:9100");
        // Both scripted answers are false here, so true can only mean that neither callback
        // decided it.
        EXPECT_TRUE(s.reachability.isReachable(printer));
        EXPECT_EQ(s.reachability.probePrinter(printer), (PrinterReachability::Answer{true, ""}));
        // Read after both calls, so neither of them left a detail text behind.
        EXPECT_EQ(s.reachability.cachedDetail(printer.id), "");
    }
    EXPECT_EQ(s.probes, 0);
    EXPECT_EQ(s.usbChecks, 0);
}

TEST(PrinterReachability, AUSBPrinterIsAskedEveryTimeAndNeverAnsweredFromTheCache) {
    Scripted s;
    auto usb = printerOf("usb", "USB", "usb://LabelWriter%20550?serial=S1&location=5");
    EXPECT_FALSE(s.reachability.isReachable(usb));
    EXPECT_EQ(s.reachability.cachedDetail("usb"), "") << "isReachable leaves the cache alone for USB";
    EXPECT_FALSE(s.reachability.probePrinter(usb).reachable);
    EXPECT_EQ(s.reachability.cachedDetail("usb"), "USB printer not connected");
    s.attached = true;
    // The test clock has not moved since the failed probe, so an answer taken from the cache would
    // still be false here.
    EXPECT_TRUE(s.reachability.isReachable(usb)) << "plugged in: it counts at once, right after the probe";
    EXPECT_EQ(s.reachability.cachedDetail("usb"), "USB printer not connected")
        << "the detail of the last probe stays until the next probe";
    // Two isReachable calls and one probePrinter call, with one check for each.
    EXPECT_EQ(s.usbChecks, 3);
    EXPECT_EQ(s.probes, 0) << "a USB printer is not probed over the network";
}

// A network namespace of the test's own in which 192.0.2.9 is an address
// whose packets a firewall rule drops: a connection to it is never
// answered, not even refused.
class SilentAddressNamespace {
public:
    static constexpr const char* silentAddress = "192.0.2.9";

    // Skips when not root, or without namespaces or nftables here.
    void setUp() {
        if (!test::isRoot()) GTEST_SKIP() << "network namespaces need root";
        if (!fs::exists("/usr/sbin/nft")) GTEST_SKIP() << "nftables is not installed";
        // The process id keeps test processes running at the same time from claiming the same
        // namespace name.
        name_ = "brv-drop-" + std::to_string(::getpid());
        if (!run({"ip", "netns", "add", name_})) GTEST_SKIP() << "cannot create network namespaces here";
        // Set as soon as the namespace exists, so the destructor removes it even when a later step
        // skips or fails.
        made_ = true;
        ASSERT_TRUE(run({"ip", "-n", name_, "link", "set", "lo", "up"}));
        // With the address on the loopback device, a connection has a route and its packets reach
        // the output hook. Without it, connecting could fail at once as unreachable instead of
        // staying unanswered.
        ASSERT_TRUE(run({"ip", "-n", name_, "addr", "add", std::string(silentAddress) + "/32", "dev", "lo"}));
        // The first nft command doubles as the test for kernel support, so its failure skips; once
        // it has worked, a failure of the later ones is a real error.
        if (!run({"ip", "netns", "exec", name_, "nft", "add", "table", "ip", "silent"}))
            GTEST_SKIP() << "no firewall (nf_tables) in this kernel";
        ASSERT_TRUE(run({"ip", "netns", "exec", name_, "nft", "add", "chain", "ip", "silent", "out",
                         "{ type filter hook output priority 0; }"}));
        ASSERT_TRUE(run({"ip", "netns", "exec", name_, "nft", "add", "rule", "ip", "silent", "out", "ip", "daddr",
                         silentAddress, "drop"}));
        inside_ = std::make_unique<dispatch::SerialQueue>("test.silent");
        // A network namespace belongs to a thread, so it is entered from within the queue and the
        // rest of the test process keeps its own network.
        ASSERT_TRUE(inside_->sync([&] { return test::enterNetworkNamespace(name_); }));
    }
    ~SilentAddressNamespace() {
        // Members are destroyed only after this body, so the queue is ended by hand before the
        // namespace its thread uses is deleted.
        inside_.reset();
        if (made_) run({"ip", "netns", "del", name_});
    }
    // Runs `work` on a thread inside the namespace.
    template <class F>
    auto inside(F&& work) {
        // The call waits for the work and hands back its result, so a lambda may capture the
        // caller's locals by reference.
        return inside_->sync(std::forward<F>(work));
    }

private:
    // False covers both a command that could not be run and one that ended without success; setUp
    // decides whether that means a skip or a failure.
    static bool run(const std::vector<std::string>& argv) {
        process::RunOptions o;
        o.timeLimit = std::chrono::seconds(10);
        auto r = process::run(argv, o);
        return r && r->succeeded();
    }
    std::string name_;
    bool made_ = false;
    std::unique_ptr<dispatch::SerialQueue> inside_;
};

TEST(PrinterReachability, RealProbesOfAListenerAndOfAClosedPort) {
    PrinterReachability reachability;
    LoopbackPrinter listening;
    RefusingPrinter closed;
    const auto up = rawTCPPrinter("up", "socket://" + listening.address());
    const auto down = rawTCPPrinter("down", closed.address());
    EXPECT_EQ(reachability.probePrinter(up), (PrinterReachability::Answer{true, ""}));
    EXPECT_TRUE(reachability.isReachable(up));
    EXPECT_EQ(reachability.probePrinter(down),
              (PrinterReachability::Answer{false, "No answer from " + closed.address()}));
    EXPECT_TRUE(listening.jobs().empty()) << "a probe connects and sends nothing";
}

TEST(PrinterReachability, AnAddressThatNeverAnswersIsGivenUpAfterTwoSeconds) {
    SilentAddressNamespace ns;
    ns.setUp();
    // A skip or fatal assertion inside setUp returns only from setUp, so the test has to stop
    // itself before it uses a queue that may not exist.
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    PrinterReachability reachability;
    const auto silent = rawTCPPrinter("silent", "socket://192.0.2.9:9100");
    const auto started = Steady::now();
    const auto answer = ns.inside([&] { return reachability.probePrinter(silent); });
    const auto waited = Steady::now() - started;
    EXPECT_EQ(answer, (PrinterReachability::Answer{false, "No answer from socket://192.0.2.9:9100"}));
    // It waited for an answer, and not much longer than the limit.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    // A refused connection would come back long before 1.9 s, so the lower bound shows that the
    // probe really waited. The upper bound is wide so that a busy machine does not fail the test.
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST(PrinterReachability, ABonjourNameNobodyAnnouncesIsNotFound) {
    test::MDNSNamespace ns;
    ns.setUp("rch");
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    // The probe through the installed Avahi look-up, as the server's is.
    PrinterReachability reachability([](const model::PrinterConfig& printer, double limit) {
        return probeReachable(printer, limit, withNetworkTransports({}));
    });
    // The process id makes it unlikely that a real printer carries this name.
    auto nobody = rawTCPPrinter("nobody", "bonjour://Nobody%20Here%20" + std::to_string(::getpid()) + "?uuid=1");
    // The type picks the detail text: left as a raw TCP printer, this one would report "No answer
    // from" and its URI.
    nobody.connectionType = "Bonjour";
    EXPECT_EQ(reachability.probePrinter(nobody), (PrinterReachability::Answer{false, "Bonjour printer not found"}));
}

} // namespace
} // namespace brevanto::server
