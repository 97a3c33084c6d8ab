/*
 * Checks how the browser turns reports per service type into one list of printers, what it logs
 * and which events it sends. The first three tests hand it reports directly, with handles that
 * only count themselves, so results can be checked right after each call. The last uses real
 * announcements, which arrive through the event loop, so its checks follow a wait. The rule
 * running through them is that an added event goes with a printer's first type and a removed event
 * with its last.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "BrevantoPrintUtility/services/bonjour/BonjourBrowser.h"
#include "BrevantoPrintUtility/services/tests/QtEventLoop.h"
#include "platform/testing/MDNSNamespace.h"
#include "platform/testing/TestChild.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace std::chrono_literals;
using model::BonjourPrinter;
using model::BonjourPrinterEvent;
using dnssd::BrowseResult;

namespace {

const std::string ipp = "_ipp._tcp.", ipps = "_ipps._tcp.", lpd = "_printer._tcp.", raw = "_pdl-datastream._tcp.";

// Browsers that do nothing: the test plays their reports.
struct ScriptedBrowsers {
    // Counts itself in and out, so that a test can see how many browsers are held and that a stop
    // lets go of them.
    struct Handle final : model::ServiceBrowserHandle {
        explicit Handle(int& live) : live(live) { ++live; }
        ~Handle() override { --live; }
        int& live;
    };
    int live = 0;
    std::vector<std::string> lines;
    std::vector<BonjourPrinterEvent> events;
    // Declared last and so destroyed first: its handles and callbacks write to the members above,
    // which must still exist then.
    BonjourBrowser browser{[this](std::string_view l) { lines.emplace_back(l); },
                           [this](const std::string&, auto, auto) {
                               return std::unique_ptr<model::ServiceBrowserHandle>(new Handle(live));
                           }};
    void start() {
        browser.start([this](const BonjourPrinterEvent& e) { events.push_back(e); });
        // Drops the start-up lines, so that a test sees only what its own reports log.
        lines.clear();
    }
};

// Without a TXT record there is no UUID, and the printer's id is then made of name and domain.
BrowseResult service(std::string name, std::map<std::string, std::string> txt = {}, std::string domain = "local.") {
    return BrowseResult{std::move(name), "", std::move(domain), std::move(txt)};
}

} // namespace

TEST(BonjourBrowser, StartAndStopLogAndPublish) {
    ScriptedBrowsers s;
    int published = 0;
    s.browser.discovery().observePrinters([&](const std::vector<BonjourPrinter>&) { ++published; });
    s.browser.stop(); // idle
    EXPECT_EQ(s.lines, std::vector<std::string>{"[Bonjour] Stopping discovery. Browsers: 0, Printers: 0"});
    EXPECT_EQ(published, 1);

    s.lines.clear();
    // Called directly, as the helper's start would clear the lines checked next. They show that a
    // start first runs a stop, even with nothing to stop.
    s.browser.start();
    EXPECT_EQ(s.lines, (std::vector<std::string>{
                           "[Bonjour] Stopping discovery. Browsers: 0, Printers: 0",
                           "[Bonjour] Starting discovery for service types: _ipp._tcp., _ipps._tcp., _printer._tcp., "
                           "_pdl-datastream._tcp.",
                       }));
    // One browser for each of the four service types.
    EXPECT_EQ(s.live, 4);
    s.browser.browserResults(ipp, {service("A", {{"UUID", "1"}})});
    s.browser.browserState(ipp, dnssd::ServiceBrowser::State::failed, "Daemon not running");
    EXPECT_EQ(s.lines.back(), "[Bonjour] _ipp._tcp.: failed Daemon not running");
    s.browser.stop();
    // Still four browsers: a failed one is logged but stays held until the stop.
    EXPECT_EQ(s.lines.back(), "[Bonjour] Stopping discovery. Browsers: 4, Printers: 1");
    EXPECT_EQ(s.live, 0);
    EXPECT_TRUE(s.browser.printers().empty());
    EXPECT_TRUE(s.browser.discovery().byType.empty());
    EXPECT_TRUE(s.events.empty()); // a stop sends no events
}

TEST(BonjourBrowser, OnePrinterUnderSeveralTypesIsOneEntry) {
    ScriptedBrowsers s;
    s.start();
    s.browser.browserResults(ipp, {service("Label Printer", {{"UUID", "0F3A-77"}, {"ty", "Label"}})});
    // The same UUID under a second type joins the existing entry, adding its type but neither a
    // log line nor an event.
    s.browser.browserResults(raw, {service("Label Printer", {{"UUID", "0F3A-77"}})});
    ASSERT_EQ(s.browser.printers().size(), 1u);
    const BonjourPrinter& p = s.browser.printers()[0];
    EXPECT_EQ(p.id, "0F3A-77");
    EXPECT_EQ(p.serviceTypes, (std::vector<std::string>{ipp, raw}));
    // The URI carries the name as written, with its blank.
    EXPECT_EQ(s.browser.deviceURI("0F3A-77"), "bonjour://Label Printer?uuid=0F3A-77");
    // One added line, at the first report.
    EXPECT_EQ(s.lines, std::vector<std::string>{"[Bonjour] + Label Printer [_ipp._tcp.]"});
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].kind, BonjourPrinterEvent::Kind::added);

    // One type goes: the entry stays, without event.
    s.browser.browserResults(ipp, {});
    ASSERT_EQ(s.browser.printers().size(), 1u);
    EXPECT_EQ(s.browser.printers()[0].serviceTypes, std::vector<std::string>{raw});
    EXPECT_EQ(s.events.size(), 1u);
    // The last one goes.
    s.browser.browserResults(raw, {});
    EXPECT_TRUE(s.browser.printers().empty());
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events[1].kind, BonjourPrinterEvent::Kind::removed);
    // The removed event still carries the printer, although the list no longer has it.
    EXPECT_EQ(s.events[1].printer.id, "0F3A-77");
    EXPECT_EQ(s.lines.back(), "[Bonjour] - Label Printer");
    EXPECT_EQ(s.browser.deviceURI("0F3A-77"), "");
}

TEST(BonjourBrowser, IdentityKeysAndMergingRules) {
    ScriptedBrowsers s;
    s.start();
    // Six results make four keys. The two domains keep the Shop Printers apart, while an empty
    // UUID counts as a UUID: both blank ones share the id "" instead of falling back to name and
    // domain.
    s.browser.browserResults(ipp, {service("Shop Printer"), service("Shop Printer", {}, "example.org."),
                                   service("Blank", {{"UUID", ""}}), service("Also blank", {{"UUID", ""}}),
                                   service("dup", {{"UUID", "D"}}), service("dup", {{"UUID", "D"}})});
    // Same name and domain as the first ipp result and no UUID either, so it merges into that
    // entry.
    s.browser.browserResults(lpd, {service("Shop Printer", {{"note", "back"}})});
    std::vector<std::string> ids;
    for (const auto& p : s.browser.printers()) ids.push_back(p.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"", "D", "Shop Printer|example.org.", "Shop Printer|local."}));
    const auto& merged = s.browser.discovery().merged.at("Shop Printer|local.");
    EXPECT_EQ(merged.serviceTypes, (std::vector<std::string>{ipp, lpd}));
    EXPECT_EQ(merged.txtRecord, (std::map<std::string, std::string>{{"note", "back"}})); // the empty one takes the other's
    EXPECT_EQ(s.browser.deviceURI("Shop Printer|local."), "bonjour://Shop Printer?uuid=Shop Printer|local.");
    EXPECT_EQ(s.browser.discovery().byType.at(ipp).size(), 4u); // two results with one key: one entry

    // Sorted by name without regard to case.
    s.browser.browserResults(ipps, {service("alpha", {{"UUID", "a"}}), service("Zulu", {{"UUID", "z"}}),
                                    service("beta", {{"UUID", "b"}})});
    std::vector<std::string> names;
    for (const auto& p : s.browser.printers()) names.push_back(p.name);
    // Compares positions only, as the list also holds the entries reported earlier. A plain byte
    // order would fail here, since capitals sort before small letters and Zulu would come before
    // alpha.
    const auto pos = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(pos("alpha"), pos("beta"));
    EXPECT_LT(pos("beta"), pos("Shop Printer"));
    EXPECT_LT(pos("Shop Printer"), pos("Zulu"));
}

// The real thing: Avahi in a private namespace, printers announced with
// avahi-publish, the browsers' reports posted to the Qt main thread.
TEST(BonjourBrowserAvahi, AnnouncedPrintersAppearMergeAndGo) {
    test::MDNSNamespace ns;
    ns.setUp("bonjour");
    // A skip or fatal failure inside the set-up ends only that function, so the test has to return
    // by itself.
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
    test::qtApplication();
    // Both lists come before the browser, whose callbacks hold references to them, and so outlive
    // it.
    std::vector<std::string> lines;
    std::vector<BonjourPrinterEvent> events;
    BonjourBrowser browser([&](std::string_view l) { lines.emplace_back(l); });
    browser.start([&](const BonjourPrinterEvent& e) { events.push_back(e); });

    // The process id in names and UUIDs keeps this run's printers apart from those of another.
    const std::string tag = std::to_string(::getpid());
    const std::string label = "Label Printer " + tag, shop = "Shop Printer " + tag;
    // The pointer leads into the browser's own list, which later reports change. Look the printer
    // up again after pumping, or copy it.
    auto byName = [&](const std::string& name) -> const BonjourPrinter* {
        for (const auto& p : browser.printers())
            if (p.name == name) return &p;
        return nullptr;
    };
    // Held by pointer so that each announcement can be ended on its own; the shop printer's lasts
    // until the test ends.
    auto ippPublisher = std::make_unique<test::TestChild>(
        ns.inside({"avahi-publish", "-s", label, "_ipp._tcp", "631", "UUID=0F3A-77-" + tag, "ty=Label"}));
    auto rawPublisher = std::make_unique<test::TestChild>(
        ns.inside({"avahi-publish", "-s", label, "_pdl-datastream._tcp", "9100", "UUID=0F3A-77-" + tag}));
    test::TestChild shopPublisher(ns.inside({"avahi-publish", "-s", shop, "_printer._tcp", "515"}));
    ASSERT_TRUE(ippPublisher->started() && rawPublisher->started() && shopPublisher.started());

    // The printer may show up with one type first, so this waits for both types and not just for
    // the name.
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto* l = byName(label);
        return l && l->serviceTypes.size() == 2 && byName(shop);
    }, 30s)) << "seen: " << browser.printers().size();
    // A copy, so that the checks do not depend on the list staying as it is.
    const BonjourPrinter labelPrinter = *byName(label);
    EXPECT_EQ(labelPrinter.id, "0F3A-77-" + tag);
    EXPECT_EQ(labelPrinter.domain, "local.");
    EXPECT_EQ(labelPrinter.txtRecord.at("ty"), "Label");
    // The publishers run side by side, so this order has to hold whichever announcement is seen
    // first.
    EXPECT_EQ(labelPrinter.serviceTypes, (std::vector<std::string>{ipp, raw}));
    EXPECT_EQ(byName(shop)->id, shop + "|local.");
    EXPECT_EQ(browser.deviceURI("0F3A-77-" + tag), "bonjour://" + label + "?uuid=0F3A-77-" + tag);
    EXPECT_EQ(browser.deviceURI(shop + "|local."), "bonjour://" + shop + "?uuid=" + shop + "|local.");
    for (const auto& type : {ipp, ipps, lpd, raw})
        EXPECT_NE(std::find(lines.begin(), lines.end(), "[Bonjour] " + type + ": ready"), lines.end()) << type;
    // The baseline for the withdrawals: losing one type must leave the count as it is, losing the
    // last must raise it.
    const std::size_t addedEvents = events.size();

    // One of its two types withdrawn: the entry stays with the other.
    rawPublisher.reset();
    ASSERT_TRUE(test::pumpUntil([&] { const auto* l = byName(label); return l && l->serviceTypes.size() == 1; }, 30s));
    EXPECT_EQ(byName(label)->serviceTypes, std::vector<std::string>{ipp});
    EXPECT_EQ(events.size(), addedEvents);

    // The last one: removed, and logged.
    ippPublisher.reset();
    ASSERT_TRUE(test::pumpUntil([&] { return !byName(label); }, 30s));
    // Makes sure that the last event is a new one before it is looked at.
    ASSERT_GT(events.size(), addedEvents);
    EXPECT_EQ(events.back().kind, BonjourPrinterEvent::Kind::removed);
    EXPECT_EQ(events.back().printer.id, "0F3A-77-" + tag);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[Bonjour] - " + label), lines.end());

    browser.stop();
    // The list is empty as soon as stop returns, without pumping; the four cancelled lines, one
    // for each type, may come later through the event loop.
    EXPECT_TRUE(browser.printers().empty());
    ASSERT_TRUE(test::pumpUntil([&] {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(": cancelled"); }) == 4;
    }, 5s));
    // Nothing of the stopped browsers arrives any more.
    test::pumpFor(300ms);
    EXPECT_TRUE(browser.printers().empty());
}
