// Whether a printer can take a job: the 15 s answer of network and Bonjour
// printers, USB asked every time, the detail texts, and real probes.
#include "RoadTestSupport.h"

namespace brevanto::server {
namespace {

using namespace roadtest;
using Steady = std::chrono::steady_clock;

model::PrinterConfig printerOf(const std::string& id, const std::string& type, const std::string& uri) {
    model::PrinterConfig p = rawTCPPrinter(id, uri);
    p.connectionType = type;
    return p;
}

// A checker whose probe answers `answer` and counts, on a clock the test moves.
struct Scripted {
    int probes = 0;
    int usbChecks = 0;
    bool answer = false;
    bool attached = false;
    Steady::time_point now{};
    PrinterReachability reachability{[this](const model::PrinterConfig&, double limit) {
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
        Scripted s;
        const auto printer = printerOf("net", type, "192.0.2.10:9100");
        EXPECT_FALSE(s.reachability.isReachable(printer));
        s.answer = true;
        s.now += std::chrono::milliseconds(14900);
        EXPECT_FALSE(s.reachability.isReachable(printer)) << "14.9 s old: the cached answer";
        EXPECT_EQ(s.probes, 1);
        s.now += std::chrono::milliseconds(100);
        EXPECT_TRUE(s.reachability.isReachable(printer)) << "15.0 s old: probed again";
        EXPECT_EQ(s.probes, 2);
        EXPECT_EQ(s.reachability.cachedDetail("net"), "");
        // A live probe refreshes the entry the cached answers come from.
        s.answer = false;
        s.now += std::chrono::seconds(3);
        EXPECT_EQ(s.reachability.probePrinter(printer).reachable, false);
        s.now += std::chrono::seconds(10);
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
    EXPECT_EQ(s.reachability.cachedDetail("never-probed"), "");
    EXPECT_EQ(s.probes, 2);
}

TEST(PrinterReachability, OtherConnectionsAlwaysCountAndUnknownSpellingsAreOthers) {
    Scripted s;
    // Connection types are compared exactly: "usb" and "network" are not
    // USB or Network printers, so nothing is asked of them.
    for (const char* type : {"PDF", "RawToFile", "Bluetooth", "usb", "network", "BONJOUR", ""}) {
        SCOPED_TRACE(type);
        const auto printer = printerOf(std::string("p-") + type, type, "192.0.2.10:9100");
        EXPECT_TRUE(s.reachability.isReachable(printer));
        EXPECT_EQ(s.reachability.probePrinter(printer), (PrinterReachability::Answer{true, ""}));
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
    EXPECT_TRUE(s.reachability.isReachable(usb)) << "plugged in: it counts at once, right after the probe";
    EXPECT_EQ(s.reachability.cachedDetail("usb"), "USB printer not connected")
        << "the detail of the last probe stays until the next probe";
    EXPECT_EQ(s.usbChecks, 3);
    EXPECT_EQ(s.probes, 0) << "a USB printer is not probed over the network";
}

} // namespace
} // namespace brevanto::server
