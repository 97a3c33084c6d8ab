// The advertiser against a real avahi-daemon in a private namespace, looked
// at with avahi-browse there; nothing reaches the real network.
#include "BrevantoPrintServer/jobs/BonjourAdvertiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "platform/log/SystemLog.h"
#include "platform/testing/MDNSNamespace.h"
#include "platform/testing/TempHome.h"

namespace brevanto::server {
namespace {

using namespace std::chrono_literals;

// The "[Bonjour]" lines of the server log, as they come.
class BonjourLines {
public:
    BonjourLines() {
        previous_ = log::setSystemLogSink([this](std::string_view, std::string_view, std::string_view m) {
            if (!m.starts_with("[Bonjour] ")) return;
            std::lock_guard lock(mutex_);
            lines_.emplace_back(m.substr(10));
            arrived_.notify_all();
        });
    }
    ~BonjourLines() { log::setSystemLogSink(previous_); }
    // Everything since the last take.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }
    // Waits until every one of `lines` has come (in any order, among
    // others); `taken` gets all that came. False when some did not.
    bool takeWhenSeen(const std::vector<std::string>& lines, std::vector<std::string>& taken) {
        std::unique_lock lock(mutex_);
        const bool seen = arrived_.wait_for(lock, 20s, [&] {
            return std::all_of(lines.begin(), lines.end(), [&](const auto& l) {
                return std::find(lines_.begin(), lines_.end(), l) != lines_.end();
            });
        });
        taken = std::exchange(lines_, {});
        return seen;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> lines_;
    log::SystemLogSink previous_;
};

model::PrinterConfig printer(std::string id, std::string name, bool airPrint) {
    model::PrinterConfig p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.shared = true;
    p.airPrint = airPrint;
    p.location = "Front desk";
    return p;
}

std::vector<std::string> namesIn(const std::vector<test::BrowsedService>& seen) {
    std::vector<std::string> names;
    for (const auto& s : seen)
        if (std::find(names.begin(), names.end(), s.name) == names.end()) names.push_back(s.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Waits until avahi-browse shows exactly `names` (sorted) under `type`.
std::vector<std::string> namesSettledTo(const test::MDNSNamespace& ns, const std::string& type,
                                        std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return namesIn(ns.browseUntil(type, [&](const auto& seen) { return namesIn(seen) == names; }));
}

using Lines = std::vector<std::string>;

std::string joined(const Lines& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

TEST(BonjourAdvertiser, reconcilesTheRegistrationsWithTheSharedPrinters) {
    test::MDNSNamespace ns;
    ns.setUp("adv");
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
    BonjourLines log;
    const std::string pid = std::to_string(::getpid());
    const std::string counter = "Counter " + pid, back = "Back " + pid, office = "Back Office " + pid;

    model::PrinterConfigDocument doc;
    doc.bonjourSharingEnabled = true;
    doc.airPrintEnabled = true;
    doc.printers = {printer("counter", counter, false), printer("back", back, false)};
    BonjourAdvertiser advertiser(8632);
    advertiser.updateBonjourServices(doc);
    Lines lines;
    ASSERT_TRUE(log.takeWhenSeen({"Published " + counter, "Published " + back}, lines)) << joined(lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Publishing " + counter + " (AirPrint: off)"), 1) << lines[0];
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Publishing " + back + " (AirPrint: off)"), 1);
    EXPECT_EQ(lines.size(), 4u);
    auto seen = ns.browseUntil("_ipp._tcp", [&](const auto& s) { return namesIn(s).size() == 2; });
    const auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.name == counter; });
    ASSERT_NE(it, seen.end());
    EXPECT_EQ(it->port, 8632);
    for (const char* entry : {"rp=ipp/print/counter", "note=Front desk", "pdl=application/pdf,image/urf", "UUID=counter"})
        EXPECT_NE(std::find(it->txt.begin(), it->txt.end(), entry), it->txt.end()) << entry;
    EXPECT_EQ(it->txt.size(), 14u);

    // The same document again: nothing is published or withdrawn.
    advertiser.updateBonjourServices(doc);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(log.take(), Lines{});

    // AirPrint switched on for one printer replaces its registration.
    doc.printers[0].airPrint = true;
    advertiser.updateBonjourServices(doc);
    ASSERT_TRUE(log.takeWhenSeen({"Published " + counter}, lines)) << joined(lines);
    EXPECT_EQ(lines, (Lines{"Stopped publishing " + counter, "Publishing " + counter + " (AirPrint: on)",
                            "Published " + counter}));
    ASSERT_EQ(namesSettledTo(ns, "_universal._sub._ipp._tcp", {counter}), Lines{counter});

    // A rename withdraws the old name and publishes the new one.
    doc.printers[1].name = office;
    advertiser.updateBonjourServices(doc);
    ASSERT_TRUE(log.takeWhenSeen({"Published " + office}, lines)) << joined(lines);
    EXPECT_EQ(lines, (Lines{"Stopped publishing " + back, "Publishing " + office + " (AirPrint: off)",
                            "Published " + office}));
    ASSERT_EQ(namesSettledTo(ns, "_ipp._tcp", {counter, office}), (Lines{office, counter}));

    // A second printer of the same name: Avahi renames it, only the reply
    // tells, and the next refresh leaves it as it is.
    doc.printers.push_back(printer("till", counter, false));
    advertiser.updateBonjourServices(doc);
    ASSERT_TRUE(log.takeWhenSeen({"Published " + counter + " #2"}, lines)) << joined(lines);
    EXPECT_EQ(lines, (Lines{"Publishing " + counter + " (AirPrint: off)", "Published " + counter + " #2"}));
    advertiser.updateBonjourServices(doc);
    EXPECT_EQ(log.take(), Lines{});
    ASSERT_EQ(namesSettledTo(ns, "_ipp._tcp", {counter, counter + " #2", office}).size(), 3u);

    // Sharing switched off for it withdraws it under its requested name.
    doc.printers[2].shared = false;
    advertiser.updateBonjourServices(doc);
    EXPECT_EQ(log.take(), Lines{"Stopped publishing " + counter});
    ASSERT_EQ(namesSettledTo(ns, "_ipp._tcp", {counter, office}), (Lines{office, counter}));

    // Avahi goes away: the server goes on, each failure is logged once,
    // and the registrations come back with the daemon.
    ASSERT_TRUE(ns.stopAvahi());
    ASSERT_TRUE(log.takeWhenSeen({"Publishing " + counter + " failed: -23", "Publishing " + office + " failed: -23"}, lines)) << joined(lines);
    EXPECT_EQ(lines.size(), 2u);
    advertiser.updateBonjourServices(doc);
    lines = log.take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("Avahi is not available: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Publishing " + back.substr(0, 4))) << lines[1]; // the map's order: back, counter
    EXPECT_TRUE(lines[1].find(" failed: -") != std::string::npos) << lines[1];
    advertiser.updateBonjourServices(doc);
    EXPECT_EQ(log.take(), Lines{});
    ASSERT_TRUE(ns.startAvahi());
    advertiser.updateBonjourServices(doc);
    ASSERT_TRUE(log.takeWhenSeen({"Published " + counter, "Published " + office}, lines)) << joined(lines);
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Publishing " + counter + " (AirPrint: on)"), lines.end());
    ASSERT_EQ(namesSettledTo(ns, "_ipp._tcp", {counter, office}), (Lines{office, counter}));

    // Bonjour sharing switched off withdraws everything.
    doc.bonjourSharingEnabled = false;
    advertiser.updateBonjourServices(doc);
    lines = log.take();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Lines{"Stopped publishing " + office, "Stopped publishing " + counter}));
    ASSERT_EQ(namesSettledTo(ns, "_ipp._tcp", {}), Lines{});
}

TEST(BonjourAdvertiser, withoutADaemonLogsEachFailureOnceAndKeepsTrying) {
    test::TempDir dir;
    const std::string bus = "unix:path=" + (dir.path() / "no_bus").string();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.c_str(), 1);
    BonjourLines log;
    model::PrinterConfigDocument doc;
    doc.bonjourSharingEnabled = true;
    doc.printers = {printer("a", "Counter", false), printer("b", "Back", false)};
    {
        BonjourAdvertiser advertiser(8632);
        advertiser.updateBonjourServices(doc);
        const auto lines = log.take();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(lines[0].starts_with("Avahi is not available: ")) << lines[0];
        EXPECT_TRUE(lines[1].starts_with("Publishing Counter failed: -")) << lines[1];
        EXPECT_TRUE(lines[2].starts_with("Publishing Back failed: -")) << lines[2];
        advertiser.updateBonjourServices(doc);
        EXPECT_EQ(log.take(), Lines{});
        // A changed service is a new failure.
        doc.printers[0].name = "Till";
        advertiser.updateBonjourServices(doc);
        const auto again = log.take();
        ASSERT_EQ(again.size(), 1u);
        EXPECT_TRUE(again[0].starts_with("Publishing Till failed: -")) << again[0];
    }
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

} // namespace
} // namespace brevanto::server
