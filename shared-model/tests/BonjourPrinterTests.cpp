/*
 * Checks that Bonjour printers compare and hash by content and that the discovery object starts
 * empty and announces the lists set on it. Printers come from one factory, so a difference found
 * in a comparison stems from the change made after it. The lists are set by hand through
 * setPrinters.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "shared-model/BonjourPrinterDiscovery.h"

namespace brevanto::model {
namespace {

BonjourPrinter printer() {
    return BonjourPrinter{"UUID-1", "Shop Label", {"_ipp._tcp.", "_printer._tcp."}, "local.", {}};
}

// The two TXT records are filled in opposite order and must still match, while the order of the
// service types does count.
TEST(BonjourPrinter, EqualityAndHash) {
    BonjourPrinter a = printer();
    BonjourPrinter b = printer();
    a.txtRecord.emplace("ty", "Label 1");
    a.txtRecord.emplace("pdl", "application/pdf");
    b.txtRecord.emplace("pdl", "application/pdf");
    b.txtRecord.emplace("ty", "Label 1");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(std::unordered_set<BonjourPrinter>({a, b}).size(), 1u);

    BonjourPrinter swapped = printer();
    std::swap(swapped.serviceTypes[0], swapped.serviceTypes[1]);
    EXPECT_NE(swapped, printer());

    struct Change {
        const char* what;
        std::function<void(BonjourPrinter&)> apply;
    };
    const Change changes[] = {
        {"id", [](auto& p) { p.id = "UUID-2"; }},
        {"name", [](auto& p) { p.name = "Other"; }},
        {"domain", [](auto& p) { p.domain = "example.org."; }},
        {"one type less", [](auto& p) { p.serviceTypes.pop_back(); }},
        {"a txt value", [](auto& p) { p.txtRecord["ty"] = std::string(1, 'x'); }},
    };
    for (const auto& c : changes) {
        BonjourPrinter p = printer();
        c.apply(p);
        EXPECT_NE(p, printer()) << c.what;
        // Unequal values may share a hash in general; for these fixed changes a difference shows
        // that the changed field takes part in it.
        EXPECT_NE(p.hash(), printer().hash()) << c.what;
    }
}

TEST(BonjourPrinterDiscovery, StartsEmptyWithTheFourServiceTypes) {
    BonjourPrinterDiscovery d;
    EXPECT_TRUE(d.printers().empty());
    EXPECT_FALSE(d.eventHandler);
    EXPECT_TRUE(d.browsers.empty());
    EXPECT_TRUE(d.byType.empty());
    EXPECT_TRUE(d.merged.empty());
    EXPECT_EQ(d.serviceTypes,
              (std::vector<std::string>{"_ipp._tcp.", "_ipps._tcp.", "_printer._tcp.", "_pdl-datastream._tcp."}));
}

// Setting an equal list again is announced as well, hence the sizes 1, 1, 0. After removeObserver
// the list still changes, but the count stays at 3.
TEST(BonjourPrinterDiscovery, EveryAssignmentIsAnnounced) {
    BonjourPrinterDiscovery d;
    std::vector<std::size_t> seen;
    auto token = d.observePrinters([&](const std::vector<BonjourPrinter>& list) { seen.push_back(list.size()); });
    d.setPrinters({printer()});
    d.setPrinters({printer()});
    d.setPrinters({});
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 1, 0}));
    d.removeObserver(token);
    d.setPrinters({printer()});
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(d.printers().size(), 1u);

    std::vector<BonjourPrinterEvent> events;
    // Called by the test itself, so this covers storing the handler and the shape of a removal
    // event.
    d.eventHandler = [&](const BonjourPrinterEvent& e) { events.push_back(e); };
    (*d.eventHandler)(BonjourPrinterEvent::removed(printer()));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, BonjourPrinterEvent::Kind::removed);
    EXPECT_EQ(events[0].printer, printer());
}

} // namespace
} // namespace brevanto::model
