/*
 * Checks how a printer is judged available or offline. The static rules are tried on hand-built
 * lists of seen Bonjour and USB printers and on a map of network answers; a live object is then
 * fed by a fake USB bus, injected browse results and TCP ports on the loopback address. In the
 * live cases news arrives through Qt's event loop, so those tests create the application first and
 * pump until the expected answer shows. The later tests cover who watches a network address, when
 * its answer is forgotten and which changes are signalled.
 */
#include <gtest/gtest.h>

#include <QObject>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/services/devices/PrinterAvailability.h"
#include "BrevantoPrintUtility/services/tests/HotPlugUSBBus.h"
#include "platform/testing/LoopbackPort.h"
#include "BrevantoPrintUtility/services/tests/QtEventLoop.h"
#include "platform/usb/fake/FakeUSBBackend.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace std::chrono_literals;

namespace {

// The location flag is off unless a test asks for it, so a USB printer is matched by the serial in
// its URI first.
PrinterDevice device(std::string type, std::string uri, bool byLocation = false) {
    PrinterDevice p;
    p.connectionType = std::move(type);
    p.deviceURI = std::move(uri);
    p.usbMatchByLocation = byLocation;
    return p;
}

// Every printer built here has the same name. A match in these tests therefore rests on the id
// alone, even for the URIs that name a different printer.
model::BonjourPrinter bonjourPrinter(std::string id) {
    model::BonjourPrinter p;
    p.id = std::move(id);
    p.name = "Label Printer";
    return p;
}

// No serial at all (nullopt) stands for a device that reports none, which the rules keep apart
// from a serial that merely differs.
printing::USBPrinter usbPrinter(std::optional<std::string> serial, std::uint32_t location) {
    printing::USBPrinter p;
    p.serialNumber = std::move(serial);
    p.locationID = location;
    return p;
}

// A handle that browses for nothing: the test hands the browse results in itself, so the machine's
// real network has no say.
struct NoBrowser final : model::ServiceBrowserHandle {};

} // namespace

TEST(PrinterAvailability, Rules) {
    // The third id itself contains "?uuid=", which can only match if the id is taken from the
    // first "uuid=" in the URI and runs on past the second one.
    const std::vector<model::BonjourPrinter> bonjour = {bonjourPrinter("0F3A-77"), bonjourPrinter("Shop Printer|local."),
                                                        bonjourPrinter("1?uuid=9")};
    // 0x01132000 is 18030592 in decimal, the location that one row below names together with a
    // wrong serial. The second device has no serial and can be found by its location 5 alone.
    const std::vector<printing::USBPrinter> usb = {usbPrinter("S1", 0x01132000), usbPrinter(std::nullopt, 5)};
    struct Case {
        PrinterDevice printer;
        bool available;
    };
    // The first four types are available with nothing looked up, even with an empty URI. For
    // Bonjour the text after "uuid=" up to an "&" must equal an id exactly; for USB the serial
    // decides when there is one, unless the location flag is set. 4294967296 is one more than 32
    // bits can hold.
    const Case cases[] = {
        {device("Network", ""), true},
        {device("Bluetooth", ""), true},
        {device("PDF", ""), true},
        {device("RawToFile", ""), true},
        {device("Bonjour", "bonjour://Label Printer?uuid=0F3A-77&x=1"), true},
        {device("Bonjour", "bonjour://Label Printer?UUID=0F3A-77"), false},
        {device("Bonjour", "bonjour://Label Printer?uuid="), false},
        {device("Bonjour", "bonjour://Label Printer?uuid=0f3a-77"), false},
        {device("Bonjour", "bonjour://Shop Printer?uuid=Shop Printer|local."), true},
        {device("Bonjour", "bonjour://Shop Printer?uuid=Shop%20Printer|local."), false}, // not decoded
        {device("Bonjour", "bonjour://Aruuid=0F3A-77?uuid=x"), false}, // the first "uuid=" wins
        {device("Bonjour", "bonjour://Aruuid=1?uuid=9"), true},
        {device("Bonjour", ""), false},
        {device("USB", "usb://P?serial=S1&location=5"), true},       // by serial; the location is not asked
        {device("USB", "usb://P?serial=S2&location=18030592"), false}, // the location matches, the serial not
        {device("USB", "usb://P?serial=s1&location=0"), false},       // serials are case-sensitive
        {device("USB", "usb://P?serial=&location=5"), true},          // no serial: by location
        {device("USB", "usb://P?location=+5"), true},
        {device("USB", "usb://P?serial=S1", true), false},            // by location, and there is none
        {device("USB", "usb://P?serial=S2&location=5", true), true},
        {device("USB", "usb://P?serial=&location=4294967296"), false}, // out of range: no location
        {device("USB", "usb://P?serial=&location=5a"), false},
        {device("USB", "usb://P?serial=&location="), false},
        {device("USB", "usb://P?serial=NONE"), false},               // nobody has it; the one without a serial never matches
        {device("USB", "not a url at all ?serial=S1"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrinterAvailability::isAvailable(c.printer, bonjour, usb), c.available)
            << c.printer.connectionType << " " << c.printer.deviceURI
            << (c.printer.usbMatchByLocation ? " (by location)" : "");
    // The first "uuid=" sits inside the host part, so everything after it is the id, the second
    // marker included.
    EXPECT_EQ(PrinterAvailability::bonjourUUID("bonjour://Aruuid=1?uuid=0F3A-77"), "1?uuid=0F3A-77");
}

// Follows one USB and one Bonjour printer from unseen to available and back again. Each change is
// checked by pumping, since a new list takes effect only on a later turn of the event loop.
TEST(PrinterAvailability, FollowsTheWatchersAfterItStarts) {
    test::qtApplication();
    // Shared with the object under test: the test keeps its own hold on the bus so that it can
    // pull the device out later.
    auto bus = std::make_shared<test::HotPlugUSBBus>();
    auto attached = bus->bus.add(usb::fakeDevice(0x0922, 0x0028, std::string("S1"), 1, {1, 3, 2},
                                             {usb::interface(0, 7, {usb::bulkOut(0x01, 64)})}));
    // Stands in for the real service browser. Without it the Bonjour part of the test would depend
    // on what is announced on the network around it.
    PrinterAvailability availability(bus, [](const std::string&, auto, auto) {
        return std::unique_ptr<model::ServiceBrowserHandle>(new NoBrowser);
    });
    const PrinterDevice usbPrinter = device("USB", "usb://Label%20Printer?serial=S1&location=0");
    const PrinterDevice bonjour = device("Bonjour", "bonjour://Desk?uuid=D1");
    // Before the start no list has come in, so a USB printer counts as absent, while a network
    // printer needs no list to be available.
    EXPECT_FALSE(availability.isAvailable(usbPrinter));
    EXPECT_TRUE(availability.isAvailable(device("Network", "")));

    availability.start();
    // A second start must change nothing: the one attached device is still listed once below.
    availability.start();
    EXPECT_TRUE(availability.started());
    // Lists arrive a turn of the event loop later.
    EXPECT_FALSE(availability.isAvailable(usbPrinter));
    ASSERT_TRUE(test::pumpUntil([&] { return availability.isAvailable(usbPrinter); }, 5s));
    EXPECT_EQ(availability.usbPrinters().size(), 1u);

    // The UUID entry of the result, D1, is what the device URI names after "uuid=". The service
    // name Desk does not take part in the match.
    availability.bonjour().browserResults("_ipp._tcp.", {dnssd::BrowseResult{"Desk", "", "local.", {{"UUID", "D1"}}}});
    EXPECT_FALSE(availability.isAvailable(bonjour));
    ASSERT_TRUE(test::pumpUntil([&] { return availability.isAvailable(bonjour); }, 5s));

    bus->unplug(attached);
    ASSERT_TRUE(test::pumpUntil([&] { return !availability.isAvailable(usbPrinter); }, 5s));
    // An empty result list for the type replaces the one before it, so Desk is gone although
    // nothing says so by name.
    availability.bonjour().browserResults("_ipp._tcp.", {});
    ASSERT_TRUE(test::pumpUntil([&] { return !availability.isAvailable(bonjour); }, 5s));
}

// Goes from the stored settings through deviceOf to the rules, so that a field lost or changed in
// the conversion shows up as a wrong verdict or an unequal value.
TEST(PrinterAvailability, ReadsTheStoredPrinterSettings) {
    PrinterSettings printer;
    printer.setConnectionType(PrinterSettings::ConnectionType::Bonjour);
    printer.setDeviceURI("bonjour://Desk?uuid=D1");
    const std::vector<model::BonjourPrinter> seen = {bonjourPrinter("D1")};
    EXPECT_TRUE(PrinterAvailability::isAvailable(deviceOf(printer), seen, {}));
    printer.setConnectionType(PrinterSettings::ConnectionType::USB);
    // With the serial empty and the flag set, location 7 is all there is to match; the USB printer
    // handed in below has that location and no serial.
    printer.setDeviceURI("usb://P?serial=&location=7");
    printer.setUsbMatchByLocation(true);
    // The baud rate has no bearing on the USB match below; it is set to show that the conversion
    // carries it over.
    printer.setSerialBaud(115200);
    const PrinterDevice d = deviceOf(printer);
    EXPECT_EQ(d.connectionType, "USB");
    EXPECT_TRUE(d.usbMatchByLocation);
    EXPECT_EQ(d.serialBaud, 115200);
    EXPECT_EQ(d.language, printer.language().toStdString());
    EXPECT_TRUE(PrinterAvailability::isAvailable(d, {}, {usbPrinter(std::nullopt, 7)}));
    PrinterAvailability availability(std::make_shared<usb::FakeUSBBackend>());
    EXPECT_FALSE(availability.isAvailable(printer)); // not started
    // The same unstarted object now says yes: a PDF printer depends on no list, so only the change
    // of type alters the answer.
    printer.setConnectionType(PrinterSettings::ConnectionType::PDF);
    EXPECT_TRUE(availability.isAvailable(printer));
}

namespace {

// The network type defaults to the one whose port is 9100 in the table below. The rows for LPR and
// IPP pass their own.
PrinterDevice networkPrinter(std::string uri, std::string networkType = "Zebra Print Server") {
    PrinterDevice p = device("Network", std::move(uri));
    p.networkType = std::move(networkType);
    return p;
}

} // namespace

// Checks first which host and port a printer's settings come down to, then how a known answer for
// that address, or the lack of one, decides availability.
TEST(PrinterAvailability, NetworkAddressesAsTheServerReadsThem) {
    using Address = PrinterAvailability::NetworkAddress;
    struct Case {
        PrinterDevice printer;
        std::optional<Address> address;
    };
    // A port in the URI wins, as 9101 and 8631 show; without one, or with port 0, the protocol's
    // own is used: 9100, 515 or 631. Scheme, path and trailing slash are dropped. Without a host,
    // or for another connection type, there is no address.
    const Case cases[] = {
        {networkPrinter("10.0.0.5"), Address{"10.0.0.5", 9100}},
        {networkPrinter("socket://printhost:9101/"), Address{"printhost", 9101}},
        {networkPrinter("lpd://printhost/labels", "Line Printer Daemon - LPR/LPD"), Address{"printhost", 515}},
        {networkPrinter("ipp://printhost/ipp/print", "Internet Printing Protocol - IPP"), Address{"printhost", 631}},
        {networkPrinter("ipp://printhost:8631/ipp/print", "Internet Printing Protocol - IPP"),
         Address{"printhost", 8631}},
        {networkPrinter("printhost:0"), Address{"printhost", 9100}},
        {networkPrinter("socket://"), std::nullopt},
        {networkPrinter(""), std::nullopt},
        {device("Bonjour", "bonjour://Desk?uuid=D1"), std::nullopt},
        {device("USB", "usb://P?serial=S1"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrinterAvailability::networkAddress(c.printer), c.address) << c.printer.deviceURI;

    // The rule: an answer of no is offline; no answer yet, or no address
    // chosen yet, is not; an address without a host is.
    const std::map<Address, bool> answers = {{{"up", 9100}, true}, {{"down", 9100}, false}};
    EXPECT_TRUE(PrinterAvailability::isAvailable(networkPrinter("up"), {}, {}, answers));
    EXPECT_FALSE(PrinterAvailability::isAvailable(networkPrinter("down"), {}, {}, answers));
    // Comes down to the host "down" and port 9100, the same key as the plain spelling above, so
    // the same answer of no applies.
    EXPECT_FALSE(PrinterAvailability::isAvailable(networkPrinter("socket://down:9100/x"), {}, {}, answers));
    // The port is part of the key: the no for 9100 says nothing about 9101, which has no answer
    // yet.
    EXPECT_TRUE(PrinterAvailability::isAvailable(networkPrinter("down:9101"), {}, {}, answers));
    EXPECT_TRUE(PrinterAvailability::isAvailable(networkPrinter(""), {}, {}, answers));
    EXPECT_FALSE(PrinterAvailability::isAvailable(networkPrinter("socket://"), {}, {}, answers));
}

// Runs real connection attempts against one port that listens and one that does not yet, then
// follows the second as it comes up and as its watchers go away.
TEST(PrinterAvailability, ChecksWatchedNetworkPrintersOverTCP) {
    test::qtApplication();
    test::LoopbackPort listening;
    ASSERT_TRUE(listening.listen());
    test::LoopbackPort closed;
    PrinterAvailability availability(std::make_shared<usb::FakeUSBBackend>(), {}, nullptr,
                                     NetworkChecks{std::chrono::milliseconds(50), std::chrono::milliseconds(2000)});
    const PrinterDevice up = networkPrinter(listening.address());
    const PrinterDevice down = networkPrinter("socket://" + closed.address() + "/");
    // Whoever shows printers is known by a QObject, and its end releases them. It is on the heap
    // so that the test can end it midway.
    auto list = std::make_unique<QObject>();
    availability.watchNetworkPrinters(list.get(), {up, down, device("USB", "usb://P?serial=S1")});
    availability.start();
    // No value means not answered yet, and false is an answer, so waiting for a value in both
    // covers the refused port as well.
    ASSERT_TRUE(test::pumpUntil([&] {
        return availability.networkReachable(up).has_value() && availability.networkReachable(down).has_value();
    }, 10s));
    // Compared with true and not merely tested: an optional that holds false would itself count as
    // true.
    EXPECT_EQ(availability.networkReachable(up), true);
    EXPECT_EQ(availability.networkReachable(down), false);
    EXPECT_TRUE(availability.isAvailable(up));
    EXPECT_FALSE(availability.isAvailable(down));

    // Checked again while shown: the printer that comes up is seen.
    int changes = 0;
    // Connected only after both first answers are in, so a change counted here comes from a later
    // check.
    QObject::connect(&availability, &PrinterAvailability::networkPrintersChanged, [&] { ++changes; });
    ASSERT_TRUE(closed.listen());
    ASSERT_TRUE(test::pumpUntil([&] { return availability.isAvailable(down); }, 10s));
    EXPECT_GE(changes, 1);

    // A second shower of the same printer adds nothing; when every shower has
    // gone its answer is forgotten.
    QObject page;
    // The page takes the printer over before the list ends. The other way round, the address would
    // be without a watcher for a moment and its answer would be lost.
    availability.watchNetworkPrinters(&page, {down});
    list.reset();
    EXPECT_EQ(availability.networkReachable(down), true);
    EXPECT_FALSE(availability.networkReachable(up).has_value());
    // An empty list in place of the last lets go of every printer while the page itself lives on.
    availability.watchNetworkPrinters(&page, {});
    EXPECT_FALSE(availability.networkReachable(down).has_value());
    EXPECT_TRUE(availability.isAvailable(down)); // nothing known against it
}

// Each address is told once when it first answers and again only when its
// answer changes: a showing of many addresses answering one by one costs
// the listeners the printers at those that changed, never all of them.
TEST(PrinterAvailability, TellsOnlyTheAddressesWhoseAnswerChanged) {
    test::qtApplication();
    std::vector<std::unique_ptr<test::LoopbackPort>> refusing;
    std::vector<PrinterDevice> printers;
    // Eight addresses, none of them listening yet, so the first answer for each is no.
    for (int i = 0; i < 8; ++i) {
        refusing.push_back(std::make_unique<test::LoopbackPort>());
        printers.push_back(networkPrinter(refusing.back()->address()));
    }
    PrinterAvailability availability(std::make_shared<usb::FakeUSBBackend>(), {}, nullptr,
                                     NetworkChecks{std::chrono::milliseconds(20), std::chrono::milliseconds(2000)});
    using Address = PrinterAvailability::NetworkAddress;
    std::vector<Address> told;
    QObject::connect(&availability, &PrinterAvailability::networkPrintersChanged,
                     [&](const PrinterAvailability::NetworkAddresses& addresses) {
                         // The signal must not be sent for a round in which nothing changed.
                         EXPECT_FALSE(addresses.empty());
                         told.insert(told.end(), addresses.begin(), addresses.end());
                     });
    QObject list;
    availability.watchNetworkPrinters(&list, printers);
    availability.start();
    ASSERT_TRUE(test::pumpUntil([&] { return told.size() >= printers.size(); }, 10s));
    // Counting notices alone is not enough: eight of them with one address repeated would leave
    // seven in the set. Both sizes must be eight, which means each address was told exactly once.
    const std::set<Address> first(told.begin(), told.end());
    EXPECT_EQ(first.size(), told.size());
    EXPECT_EQ(first.size(), printers.size());
    for (const PrinterDevice& p : printers) EXPECT_EQ(availability.networkReachable(p), false);

    // One comes up, then another: the rounds in between, each of them
    // answering no again for the rest, tell nothing of those.
    const auto addressOf = [&](int i) { return *PrinterAvailability::networkAddress(printers[std::size_t(i)]); };
    // Forgets the eight first answers, so that what is collected from here on is changes only.
    told.clear();
    ASSERT_TRUE(refusing[3]->listen());
    ASSERT_TRUE(test::pumpUntil([&] { return !told.empty(); }, 10s));
    // Compared as a whole list: a repeated no from one of the other seven ports would appear here
    // as an extra entry.
    EXPECT_EQ(told, std::vector<Address>{addressOf(3)});
    ASSERT_TRUE(refusing[6]->listen());
    ASSERT_TRUE(test::pumpUntil([&] { return told.size() >= 2; }, 10s));
    // Port 3 still answers yes in the rounds since then and must not be told again, so its address
    // appears once, before that of port 6.
    EXPECT_EQ(told, (std::vector<Address>{addressOf(3), addressOf(6)}));
    EXPECT_TRUE(availability.isAvailable(printers[6]));
}

// A list of thousands tells only of its changes: each printer added counts
// for its address, two rows at one address keep it watched until both have
// gone, a removal of what the watcher does not hold takes nothing from the
// count, another watcher of the address keeps it, and a printer moved to
// another address is checked there and forgotten at the old one.
TEST(PrinterAvailability, WatchersTellOfThePrintersThatComeAndGo) {
    test::qtApplication();
    // Both ports listen, so the answers are all yes. What matters below is whether an answer is
    // held at all, which shows if the address is watched.
    test::LoopbackPort first, second;
    ASSERT_TRUE(first.listen());
    ASSERT_TRUE(second.listen());
    PrinterAvailability availability(std::make_shared<usb::FakeUSBBackend>(), {}, nullptr,
                                     NetworkChecks{std::chrono::milliseconds(3'600'000), std::chrono::milliseconds(2000)});
    availability.start();
    const PrinterDevice a = networkPrinter(first.address());
    // Another spelling of the first address: two printers, but one address to watch.
    const PrinterDevice alsoA = networkPrinter("socket://" + first.address() + "/");
    const PrinterDevice b = networkPrinter(second.address());
    const auto answered = [&](const PrinterDevice& p) { return availability.networkReachable(p).has_value(); };

    QObject list;
    // The first address now counts two for this list; the USB printer has no network address and
    // adds nothing.
    availability.addWatchedNetworkPrinters(&list, {a, alsoA, device("USB", "usb://P?serial=S1")});
    ASSERT_TRUE(test::pumpUntil([&] { return answered(a); }, 10s));
    EXPECT_FALSE(answered(b));

    availability.removeWatchedNetworkPrinters(&list, {alsoA});
    EXPECT_EQ(availability.networkReachable(a), true) << "the other row at the address went with it";
    // One row is left at the first address and none at the second. The first removal takes the
    // count to zero, and the other two must have no effect.
    availability.removeWatchedNetworkPrinters(&list, {a, a, b}); // more than it holds
    EXPECT_FALSE(answered(a));
    // Adding one must bring the count to one. If the extra removal had been carried over as a
    // debt, this would only reach zero and the address would not be watched.
    availability.addWatchedNetworkPrinters(&list, {a});
    ASSERT_TRUE(test::pumpUntil([&] { return answered(a); }, 10s));
    availability.removeWatchedNetworkPrinters(&list, {a});
    EXPECT_FALSE(answered(a)) << "a removal beyond the count was kept as owed";

    // Two watchers of one address: it is watched until both let it go.
    {
        // Lives only to the end of this block; its destruction releases its hold on the second
        // address.
        QObject page;
        availability.addWatchedNetworkPrinters(&list, {b});
        availability.watchNetworkPrinters(&page, {b});
        ASSERT_TRUE(test::pumpUntil([&] { return answered(b); }, 10s));
        availability.removeWatchedNetworkPrinters(&list, {b});
        EXPECT_EQ(availability.networkReachable(b), true);
        // Taken up again while the page still holds it, so the answer is never dropped and the end
        // of the page must leave the list's own hold in place.
        availability.addWatchedNetworkPrinters(&list, {b});
    }
    EXPECT_EQ(availability.networkReachable(b), true) << "the page's end took the list's printer too";

    // A row moved from one address to another.
    availability.removeWatchedNetworkPrinters(&list, {b});
    // A move is a removal at the old address followed by an addition at the new one; nothing else
    // links the two.
    availability.addWatchedNetworkPrinters(&list, {alsoA});
    EXPECT_FALSE(answered(b));
    ASSERT_TRUE(test::pumpUntil([&] { return answered(alsoA); }, 10s));

    // A whole list in place of the last keeps the answers of the addresses
    // it still names and counts every printer handed over.
    const std::size_t before = availability.networkPrintersHandedOver();
    availability.watchNetworkPrinters(&list, {a, b});
    EXPECT_EQ(availability.networkPrintersHandedOver(), before + 2);
    // Asked without pumping: the list already held this address, so its answer must have survived
    // the replacement.
    EXPECT_EQ(availability.networkReachable(a), true);
    ASSERT_TRUE(test::pumpUntil([&] { return answered(b); }, 10s));
    // A single removal has to be enough. Had the new list been added on top of the old, the count
    // would be two and the answer would remain.
    availability.removeWatchedNetworkPrinters(&list, {a});
    EXPECT_FALSE(answered(a)) << "the list in place of the last counted its address twice";
}
