/*
 * Exercises the USB transport, the device URIs, the printer test and the LabelWriter lock on fake
 * devices in memory. A test adds devices to a Bus, scripts what their endpoints do, calls the
 * transport and compares the recorded transfers, the returned message and the log lines. Time
 * belongs to the Bus: a pause moves its clock at once, so a thirty-second deadline passes without
 * waiting. Message and log texts are compared word for word, so a change of wording in the
 * transport must be made here too.
 */
#include "BrevantoPrinting/transport/LibUSBPrinterTransport.h"

#include <gtest/gtest.h>

#include <mutex>

#include "BrevantoPrinting/core/BrevantoPrintingLog.h"
#include "BrevantoPrinting/transport/USBPrinterTest.h"
#include "platform/usb/fake/FakeUSBBackend.h"

using namespace brevanto;
using namespace brevanto::printing;
using usb::bulkIn;
using usb::bulkOut;
using usb::fakeDevice;
using usb::interface;

namespace {

// Collects log lines for as long as it lives. The handler holds a pointer to this object, so the
// destructor has to take it out again; otherwise a later log line would write to a dead object.
struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> lines;
    LogCapture() {
        BrevantoPrintingLog::setHandler([this](std::string_view l) {
            std::lock_guard lock(mutex);
            lines.emplace_back(l);
        });
    }
    ~LogCapture() { BrevantoPrintingLog::setHandler({}); }
    // Compares whole lines, not parts of them.
    bool contains(std::string_view l) {
        std::lock_guard lock(mutex);
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    }
};

// A bus of fake devices and a transport whose clock only moves when it sleeps.
struct Bus {
    std::shared_ptr<usb::FakeUSBBackend> backend = std::make_shared<usb::FakeUSBBackend>();
    LibUSBPrinterTransport::Clock::time_point now{};
    std::vector<std::chrono::milliseconds> sleeps;
    // Declared last because its options use the backend and refer to the clock and the list of
    // pauses. The lambdas keep this Bus's address, so a Bus must stay where it was built.
    LibUSBPrinterTransport transport{LibUSBPrinterTransport::Options{
        backend, [this] { return now; },
        [this](std::chrono::milliseconds d) {
            sleeps.push_back(d);
            // Moving the clock here is what lets a loop with a deadline end. Without it the lock
            // tests would never finish.
            now += d;
        }}};
};

// A printer-class interface with one bulk OUT (0x01) and one bulk IN (0x82).
usb::FakeDevice labelPrinter(std::optional<std::string> serial = "S1", std::uint16_t maxPacket = 64) {
    // bulkIn takes the endpoint number and adds the IN direction bit, so 2 appears as 0x82 in the
    // transfers.
    return fakeDevice(0x0922, 0x0028, std::move(serial), 1, {1, 3, 2},
                      {interface(0, 7, {bulkOut(0x01, maxPacket), bulkIn(0x02, maxPacket)})});
}

std::vector<std::uint8_t> bytes(std::size_t n) {
    std::vector<std::uint8_t> b(n);
    // Gives 7, 38, 69 and so on, wrapping at 256. As 31 is odd, no value comes back within 256
    // bytes, so a lost or shifted byte shows in a comparison.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return b;
}

// The lengths of the transfers on one endpoint in the order they were made. A zero-length packet
// stays in the list as 0, which the chunk test relies on.
std::vector<std::size_t> outLengths(const usb::FakeDevice& d, std::uint8_t endpoint = 0x01) {
    std::vector<std::size_t> lengths;
    for (const auto& t : d.transfers)
        if (t.endpoint == endpoint) lengths.push_back(t.length);
    return lengths;
}

} // namespace

TEST(USBPrinterURI, WritesBothQueryItemsAlways) {
    USBPrinter p{0x0922, 0x0028, 5, std::nullopt, "Label Printer", "S1", 1};
    EXPECT_EQ(p.uri(), "usb://Label%20Printer?serial=S1&location=5");
    p.product.reset();
    p.serialNumber.reset();
    p.locationID = 0;
    EXPECT_EQ(p.uri(), "usb://USB%20Printer?serial=&location=0");
    auto read = USBPrinterTransport::parseDeviceURI(p.uri());
    // The absent serial comes back as an empty string, since the item is written even when there
    // is nothing to put in it.
    EXPECT_EQ(read.serial, std::optional<std::string>(""));
    EXPECT_EQ(read.location, std::optional<std::uint32_t>(0));
    // Holds the characters that would break the query if left as they are: "&" would end the item
    // and a bare "%" would start an escape. It is written as "A%26B%3DC%2BD%20%25".
    p.serialNumber = "A&B=C+D %";
    auto roundTrip = USBPrinterTransport::parseDeviceURI(p.uri());
    EXPECT_EQ(roundTrip.serial, p.serialNumber);
}

TEST(USBPrinterURI, ReadsTheFirstItemsByTheirExactNames) {
    struct Case {
        const char* uri;
        std::optional<std::uint32_t> location;
        std::optional<std::string> serial;
    };
    // The table separates two kinds of bad input. A location that is no number, or 4294967296,
    // which is one too many for 32 bits, loses just itself; a space in the text or the escape
    // "%zz" voids the other item as well. Of repeated items the first counts, and "Location" is
    // not "location".
    const Case cases[] = {
        {"usb://Label%20Printer?serial=S1&location=5", 5, "S1"},
        {"usb://Other?serial=S1&location=5", 5, "S1"},
        {"usb://X?location=7&location=9&serial=A&serial=B", 7, "A"},
        {"usb://X?serial=S1", std::nullopt, "S1"},
        {"usb://X?location=&serial=", std::nullopt, ""},
        {"usb://X?location=abc", std::nullopt, std::nullopt},
        {"usb://X?location=4294967295", 4294967295u, std::nullopt},
        {"usb://X?location=4294967296", std::nullopt, std::nullopt},
        {"usb://X?location=+12&serial", 12, std::nullopt},
        {"usb://X?location=-1", std::nullopt, std::nullopt},
        {"usb://X?Location=5&SERIAL=S1", std::nullopt, std::nullopt},
        {"usb://X?serial=S%201", std::nullopt, "S 1"},
        {"not a url ?serial=S1&location=5", std::nullopt, std::nullopt},
        {"usb://X?serial=%zz&location=5", std::nullopt, std::nullopt},
        {"usb://X", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto read = USBPrinterTransport::parseDeviceURI(c.uri);
        EXPECT_EQ(read.location, c.location) << c.uri;
        EXPECT_EQ(read.serial, c.serial) << c.uri;
    }
}

TEST(USBPrinterTest, ClassInterfaceOrVendor) {
    // Pins the size of the list, so that a vendor added to the header has to be added to the loop
    // below as well.
    EXPECT_EQ(knownPrinterVendorIDs.size(), 18u);
    for (auto vendor : {0x0A5F, 0x1208, 0x0DD4, 0x0930, 0x1D9D, 0x067E, 0x0C2E, 0x0922, 0x2DD6, 0x196D, 0x0BDA,
                        0x09BE, 0x1504, 0x04F9, 0x04B8, 0x0519, 0x1446, 0x0FE6})
        EXPECT_TRUE(isKnownPrinterVendor(static_cast<std::uint16_t>(vendor))) << vendor;
    EXPECT_FALSE(isKnownPrinterVendor(0x046D));

    usb::DeviceInfo d;
    // A vendor that is not on the list, so the class and the interfaces alone decide until the
    // vendor is changed at the end.
    d.vendorID = 0x1234;
    d.deviceClass = 7;
    EXPECT_TRUE(isPrinterDevice(d)) << "printer class, any vendor";
    d.deviceClass = 0;
    d.interfaceClasses = {3, 7};
    EXPECT_TRUE(isPrinterDevice(d)) << "composite with a printer interface";
    d.interfaceClasses = {3, 8};
    EXPECT_FALSE(isPrinterDevice(d)) << "a keyboard and a disk";
    d.deviceClass = 239;
    d.interfaceClasses = {7};
    EXPECT_FALSE(isPrinterDevice(d)) << "class 239: interfaces are not searched";
    // Same device class and interfaces as before; the listed vendor alone turns the answer.
    d.vendorID = 0x04B8;
    EXPECT_TRUE(isPrinterDevice(d));
}

TEST(USBDeviceInfo, LocationFromBusAndPorts) {
    usb::DeviceInfo d;
    d.busNumber = 1;
    d.ports = {1, 3, 2};
    // The bus number fills the top byte and the ports follow as one hex digit each, from the left:
    // bus 1 with ports 1, 3, 2 reads 01 1 3 2, padded with zeros.
    EXPECT_EQ(d.locationID(), 0x01132000u);
    d.ports = {};
    EXPECT_EQ(d.locationID(), 0x01000000u);
    // Port 16 does not fit in one hex digit, so the device counts as having no location.
    d.ports = {16};
    EXPECT_EQ(d.locationID(), 0u);
    d.deviceAddress = 9;
    // The bus number sits above the low 32 bits and the device address in them, giving 0x100000009
    // here.
    EXPECT_EQ(d.registryEntryID(), (std::uint64_t{1} << 32) | 9);
}

TEST(USBTransport, FindsTheDeviceBySerialOrLocation) {
    Bus bus;
    // Added before the printer, so a search that took the first device of any kind would return
    // the mouse.
    auto mouse = bus.backend->add(fakeDevice(0x046D, 0xC077, std::nullopt, 1, {1}, {interface(0, 3, {})}));
    auto printer = bus.backend->add(labelPrinter("S1"));
    const std::uint32_t location = printer->info.locationID();
    // The arrow on the result reads a value that must be there; the failing searches below use
    // error instead.
    auto t = [&](std::optional<std::string> serial, std::optional<std::uint32_t> loc, bool byLocation) {
        return bus.transport.findDevice(serial, loc, byLocation);
    };
    EXPECT_EQ(t("S1", std::nullopt, false)->deviceAddress, printer->info.deviceAddress);
    // An empty serial counts as none given, and the location is then used although the search is
    // not by location.
    EXPECT_EQ(t("", location, false)->deviceAddress, printer->info.deviceAddress);
    EXPECT_EQ(t("S9", location, true)->deviceAddress, printer->info.deviceAddress) << "by location only";
    EXPECT_EQ(t(std::nullopt, std::nullopt, false)->deviceAddress, printer->info.deviceAddress)
        << "with neither, the first printer: never the mouse before it";

    // The location is right, but a serial that was given and not found is final. Falling back
    // would send the job to a different printer.
    EXPECT_EQ(t("S9", location, false).error().description(), "USB device not found (serial S9)");
    // The failure text shows what was searched for: "?" when a search by location had no location,
    // and below "any" when there was nothing to go by and no printer was left.
    EXPECT_EQ(t(std::nullopt, std::nullopt, true).error().description(), "USB device not found (location ?)");
    EXPECT_EQ(t(std::nullopt, 77, true).error().description(), "USB device not found (location 77)");
    EXPECT_EQ(t(std::nullopt, 77, false).error().description(), "USB device not found (location 77)");
    bus.backend->remove(printer);
    EXPECT_EQ(t(std::nullopt, std::nullopt, false).error().description(), "USB device not found (location any)");

    // The location 0 in the URI plays no part here, as the serial decides.
    EXPECT_FALSE(bus.transport.isAttached("usb://X?serial=S1&location=0", false));
    bus.backend->add(labelPrinter("S1"));
    EXPECT_TRUE(bus.transport.isAttached("usb://X?serial=S1&location=0", false));
}

TEST(USBTransport, CandidatesPrinterClassFirstInDescriptorOrder) {
    LogCapture log;
    usb::ConfigurationDescriptor config;
    config.configurationValue = 1;
    // Interface 0 is of a vendor class and comes first, interface 1 has two alternate settings,
    // and interface 2 has just an interrupt endpoint. The packet size 0x1840 carries extra bits
    // above the low eleven; masked with 0x7FF it leaves 0x040, which is 64.
    config.interfaces = {
        interface(0, 0xFF, {bulkOut(0x03, 64)}),
        interface(1, 7, {bulkOut(0x01, 0x1840), bulkIn(0x02, 512), bulkOut(0x04, 512)}),
        interface(2, 3, {{0x85, 3, 8}}),
        interface(1, 7, {bulkOut(0x06, 64)}, 1),
    };
    // Through the bytes, as a device hands them over.
    auto parsed = usb::ConfigurationDescriptor::parse(config.bytes());
    auto c = LibUSBPrinterTransport::bulkOutCandidates(parsed);
    // The fields are interface, class, alternate setting, endpoint and packet size. The printer
    // class moves ahead of interface 0, while within it the order of the descriptors is kept, so
    // alternate setting 1 comes after both endpoints of setting 0.
    const std::vector<BulkOutCandidate> expected = {
        {1, 7, 0, 0x01, 0x040}, {1, 7, 0, 0x04, 512}, {1, 7, 1, 0x06, 64}, {0, 0xFF, 0, 0x03, 64}};
    EXPECT_EQ(c, expected);
    EXPECT_TRUE(log.contains("[USB] interface #2 class 3: no bulk OUT endpoint"));
    EXPECT_EQ(LibUSBPrinterTransport::bulkInEndpoint(parsed, 1), (BulkInEndpoint{0x82, 512}));
    // Interface 0 has no IN endpoint of its own, and the one on interface 1 must not be offered in
    // its place.
    EXPECT_EQ(LibUSBPrinterTransport::bulkInEndpoint(parsed, 0), std::nullopt);
    EXPECT_TRUE(LibUSBPrinterTransport::bulkOutCandidates(std::nullopt).empty());
}

TEST(USBTransport, DescriptorsCutShortAreReadSafely) {
    usb::ConfigurationDescriptor config;
    config.interfaces = {interface(0, 7, {bulkOut(0x01, 64), bulkIn(0x02, 64)})};
    const auto whole = config.bytes();
    // Cuts the descriptor at every possible length, from nothing to the whole.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        auto parsed = usb::ConfigurationDescriptor::parse(std::span(whole).first(n));
        // The configuration descriptor itself takes 9 bytes, and with fewer there is no result.
        // From there on a cut may cost the endpoints but must not invent more than the one that
        // exists.
        if (n < 9) EXPECT_FALSE(parsed) << n;
        else EXPECT_LE(LibUSBPrinterTransport::bulkOutCandidates(parsed).size(), 1u);
    }
    auto broken = whole;
    // Offset 9 is the length byte of the first descriptor after the 9-byte header.
    broken[9] = 0xFF; // an interface descriptor claiming more bytes than there are
    // The broken interface is left out, but the configuration itself still parses.
    EXPECT_TRUE(usb::ConfigurationDescriptor::parse(broken)->interfaces.empty());
}

TEST(USBTransport, WritesInChunksWithAZeroLengthPacketWhereNeeded) {
    struct Case {
        std::size_t length;
        std::uint16_t maxPacket;
        std::vector<std::size_t> transfers;
    };
    // A job that ends on a full packet needs an empty one to mark its end: 64 bytes on 64 do, and
    // so do 131072 bytes on 512, which are 256 full packets. 65537 bytes leave 1 byte for the
    // second chunk, a short packet that ends the job by itself. An empty job makes no transfer,
    // not even an empty one.
    const Case cases[] = {
        {64, 64, {64, 0}},
        {65537, 64, {65536, 1}},
        {65537, 512, {65536, 1}},
        {131072, 512, {65536, 65536, 0}},
        {100, 64, {100}},
        {0, 64, {}},
    };
    for (const auto& c : cases) {
        Bus bus;
        LogCapture log;
        auto printer = bus.backend->add(labelPrinter("S1", c.maxPacket));
        const auto job = bytes(c.length);
        auto r = bus.transport.sendWithResult(job, "usb://Label%20Printer?serial=S1&location=0", false, false);
        EXPECT_TRUE(r.success) << r.message;
        EXPECT_EQ(r.message, "Wrote " + std::to_string(c.length) + " bytes to USB printer.");
        EXPECT_EQ(outLengths(*printer), c.transfers) << c.length << " on " << c.maxPacket;
        EXPECT_EQ(printer->written(0x01), job);
        // One open and one close for the whole job, however many chunks it takes.
        EXPECT_EQ(printer->opens, 1);
        EXPECT_EQ(printer->closes, 1);
        EXPECT_TRUE(log.contains("[USB] wrote " + std::to_string(c.length) + " bytes"));
        // The log line is expected just where the last listed transfer is 0. The size is tested
        // first because the empty job has no last transfer.
        EXPECT_EQ(log.contains("[USB] sent zero-length terminating packet"), c.transfers.size() && !c.transfers.back());
    }
}

TEST(USBTransport, FailedChunkReportsWhatWentBefore) {
    Bus bus;
    auto printer = bus.backend->add(labelPrinter());
    // Each transfer uses up one entry, and an empty entry lets it through. The stall therefore
    // meets the third chunk of the 200000 bytes.
    printer->outScript = {{}, {}, {usb::TransferStatus::stall, 0}};
    auto r = bus.transport.sendWithResult(bytes(200000), "usb://P?serial=S1&location=0", false, false);
    EXPECT_FALSE(r.success);
    // Two chunks of 65536 bytes went through before the stall.
    EXPECT_EQ(r.message, "USB write failed: IOReturn 0xE000404F after 131072 bytes");

    printer->outScript = {{usb::TransferStatus::timeout, 0}};
    // With nothing written before the failure, the text has no "after" part.
    EXPECT_EQ(bus.transport.sendWithResult(bytes(10), "usb://P?serial=S1", false, false).message,
              "USB write failed: IOReturn 0xE00002D6");
    // A short transfer is counted as it is and not repeated.
    printer->outScript = {{usb::TransferStatus::ok, 60000}};
    // The first chunk of 65536 is scripted to take 60000, and the second carries the remaining
    // 4464 of the 70000.
    EXPECT_EQ(bus.transport.sendDetailed(bytes(70000), "usb://P?serial=S1", false, false), 60000 + 4464);
}

TEST(USBTransport, TriesTheNextEndpointAndReportsTheLastError) {
    Bus bus;
    LogCapture log;
    auto printer = bus.backend->add(fakeDevice(
        0x0922, 0x0028, "S1", 1, {2},
        {interface(0, 0xFF, {bulkOut(0x05, 64)}), interface(1, 7, {bulkOut(0x01, 64), bulkOut(0x03, 512)})}));
    // One failure for each of the three endpoints, in the order they are tried: 0x01 and 0x03 of
    // the printer class, then 0x05, although its interface is listed first. Three different
    // statuses make it visible which one reaches the caller.
    printer->outScript = {{usb::TransferStatus::stall, 0}, {usb::TransferStatus::noDevice, 0}, {usb::TransferStatus::io, 0}};
    auto r = bus.transport.sendWithResult(bytes(10), "usb://P?serial=S1", false, false);
    // The io status of the third try. The two earlier failures are found in the log alone.
    EXPECT_EQ(r.message, "USB write failed: IOReturn 0xE00002CA");
    EXPECT_TRUE(log.contains("[USB] target 1/3: interface #1 (class 7), bulk OUT 0x01, maxPacket 64"));
    EXPECT_TRUE(log.contains("[USB] target 2/3: interface #1 (class 7), bulk OUT 0x03, maxPacket 512"));
    EXPECT_TRUE(log.contains("[USB] target 3/3: interface #0 (class 255), bulk OUT 0x05, maxPacket 64"));
    EXPECT_TRUE(log.contains("[USB] bulk OUT 0x01 failed — USB write failed: IOReturn 0xE000404F; trying next endpoint"));
    EXPECT_TRUE(log.contains("[USB] bulk OUT 0x03 failed — USB write failed: IOReturn 0xE00002C0; trying next endpoint"));
    EXPECT_TRUE(log.contains("[USB] bulk OUT 0x05 failed — USB write failed: IOReturn 0xE00002CA; no more endpoints"));

    // The second candidate takes the job.
    printer->outScript = {{usb::TransferStatus::stall, 0}};
    // The script holds a single stall, so 0x01 fails and 0x03 gets the job from its first byte.
    EXPECT_TRUE(bus.transport.sendWithResult(bytes(10), "usb://P?serial=S1", false, false).success);
    EXPECT_EQ(printer->written(0x03), bytes(10));
}

TEST(USBTransport, InterfacesDevicesAndDrivers) {
    Bus bus;
    LogCapture log;
    // The printer interface is held by another program: the first interface
    // that opens is used, and its pipe is not the candidate's.
    auto printer = bus.backend->add(fakeDevice(0x1234, 1, "S1", 1, {3},
                                               {interface(0, 3, {}), interface(1, 7, {bulkOut(0x01, 64)})}));
    // Makes claiming interface 1 fail, leaving interface 0, which has no endpoints.
    printer->unclaimable = {1};
    auto r = bus.transport.sendWithResult(bytes(4), "usb://P?serial=S1", false, false);
    EXPECT_TRUE(log.contains("[USB] no exact match for interface #1; using first available interface"));
    // Falling back to interface 0 does not help here: the candidate endpoint is not on it, and
    // nothing may be written to an endpoint of another interface.
    EXPECT_EQ(r.message, "Could not open bulk OUT pipe: endpoint 0x01 is not on interface #0");
    printer->unclaimable = {0, 1};
    EXPECT_EQ(bus.transport.sendWithResult(bytes(4), "usb://P?serial=S1", false, false).message,
              "Could not open USB interface: could not open any interface nub");
    // Covers the claims of both sends. Its vendor is not listed, so the printer-class interface is
    // what makes this device a printer.
    for (const auto& [number, detach] : printer->claims) EXPECT_TRUE(detach) << "a printer's driver may be detached";

    // A device that is no printer reached by its serial: its drivers stay.
    auto other = bus.backend->add(fakeDevice(0x1234, 2, "D1", 1, {4}, {interface(0, 0xFF, {bulkOut(0x01, 64)})}));
    // The device is found by its serial although it does not count as a printer, and the job is
    // written all the same.
    EXPECT_TRUE(bus.transport.sendWithResult(bytes(4), "usb://P?serial=D1", false, false).success);
    // Stops the test before claims is indexed if nothing was claimed.
    ASSERT_EQ(other->claims.size(), 1u);
    EXPECT_FALSE(other->claims[0].second);

    auto locked = bus.backend->add(labelPrinter("L1"));
    // The system's own words must reach the message unchanged behind the fixed beginning.
    locked->openError = "Access denied (insufficient permissions)";
    EXPECT_EQ(bus.transport.sendWithResult(bytes(4), "usb://P?serial=L1", false, false).message,
              "Could not open USB device: Access denied (insufficient permissions)");

    // Just an IN endpoint, so the list of candidates is empty and the send ends there.
    auto noOut = bus.backend->add(fakeDevice(0x0922, 3, "N1", 1, {5}, {interface(0, 7, {bulkIn(0x02, 64)})}));
    EXPECT_EQ(bus.transport.sendWithResult(bytes(4), "usb://P?serial=N1", false, false).message,
              "No bulk OUT endpoint on the printer interface");
}

TEST(USBTransport, ConfiguresAnUnconfiguredDevice) {
    Bus bus;
    LogCapture log;
    auto printer = bus.backend->add(labelPrinter());
    // No active configuration, as on a device that the system has not set up yet.
    printer->active.reset();
    EXPECT_TRUE(bus.transport.sendWithResult(bytes(4), "usb://P?serial=S1", false, false).success);
    EXPECT_EQ(printer->configurationsSet, std::vector<std::uint8_t>{1});
    EXPECT_TRUE(log.contains("[USB] device configured; interfaces now available"));

    printer->active.reset();
    // A failed configuration is logged and does not end the send by itself. The job then fails one
    // step later, because without a configuration there are no interfaces to look through.
    printer->setConfigurationFails = true;
    EXPECT_EQ(bus.transport.sendWithResult(bytes(4), "usb://P?serial=S1", false, false).message,
              "No bulk OUT endpoint on the printer interface");
    EXPECT_TRUE(log.contains("[USB] configureWithValue failed: Pipe error"));
}

TEST(USBTransport, LockNeedsABulkInEndpoint) {
    Bus bus;
    bus.backend->add(fakeDevice(0x0922, 0x0028, "S1", 1, {1}, {interface(0, 7, {bulkOut(0x01, 64)})}));
    // The lock depends on reading status replies. Without an IN endpoint the send fails rather
    // than writing the job unlocked.
    EXPECT_EQ(bus.transport.sendWithResult(bytes(4), "usb://P?serial=S1", false, true).message,
              "Could not open bulk OUT pipe: this printer has no bulk IN endpoint for the status handshake");
}

TEST(USBQuery, CollectsTheReplyAPacketAtATime) {
    Bus bus;
    auto printer = bus.backend->add(labelPrinter("S1", 64));
    const auto reply = bytes(150);
    // Runs when the printer is written to and queues the reply for the reads that follow, so the
    // request has to go out before there is anything to read.
    printer->responder = [&](usb::FakeDevice& d, std::span<const std::uint8_t>) {
        d.pendingIn.insert(d.pendingIn.end(), reply.begin(), reply.end());
    };
    const std::vector<std::uint8_t> request = {'~', 'H', 'S'};
    // The reply of 150 bytes comes as 64, 64 and 22. The 22 are less than a full packet, which
    // ends the reply.
    auto got = bus.transport.query("usb://P?serial=S1", false, request, true, 2.0, false);
    ASSERT_TRUE(got) << got.error().description();
    EXPECT_EQ(*got, reply);
    EXPECT_EQ(printer->written(0x01), request);
    std::vector<std::size_t> inLengths;
    for (const auto& t : printer->transfers)
        if (t.endpoint == 0x82) inLengths.push_back(t.length);
    EXPECT_EQ(inLengths, (std::vector<std::size_t>{64, 64, 64})) << "the third read brings 22 bytes";

    // Exactly one packet, then silence: the next read times out and the packet is kept.
    printer->responder = [&](usb::FakeDevice& d, std::span<const std::uint8_t>) {
        d.pendingIn.insert(d.pendingIn.end(), reply.begin(), reply.begin() + 64);
    };
    // A reply of exactly 64 bytes has no short packet to end it, so another read is needed to find
    // that nothing more comes.
    EXPECT_EQ(*bus.transport.query("usb://P?serial=S1", false, request, true, 2.0, false),
              std::vector<std::uint8_t>(reply.begin(), reply.begin() + 64));

    // No reply asked for: nothing is read.
    printer->transfers.clear();
    EXPECT_TRUE(bus.transport.query("usb://P?serial=S1", false, request, false, 2.0, false)->empty());
    for (const auto& t : printer->transfers) {
        EXPECT_NE(t.endpoint, 0x82);
    }
    // The responder still answered the request above and nobody read it, so the left-over bytes
    // are removed.
    printer->pendingIn.clear();

    // A printer without an IN endpoint: the request is written, no reply, no error.
    auto mute = bus.backend->add(fakeDevice(0x0922, 1, "M1", 1, {6}, {interface(0, 7, {bulkOut(0x01, 64)})}));
    // A reply is asked for here, but its absence is not a failure: the request may be a command
    // that needs no answer.
    auto silent = bus.transport.query("usb://P?serial=M1", false, request, true, 2.0, false);
    ASSERT_TRUE(silent);
    EXPECT_TRUE(silent->empty());
    EXPECT_EQ(mute->written(0x01), request);
    // With the lock the same printer is refused, as the handshake cannot do without replies.
    EXPECT_EQ(bus.transport.query("usb://P?serial=M1", false, request, true, 2.0, true).error().description(),
              "Could not open bulk OUT pipe: this printer has no bulk IN endpoint for the status handshake");
}

TEST(USBQuery, ReadBufferIsTheINPacketSizeAndAtLeast64) {
    // A packet size of 8 is raised to a buffer of 64, while 512 is used as it is.
    for (auto [packet, buffer] : {std::pair<std::uint16_t, std::size_t>{512, 512}, {8, 64}}) {
        Bus bus;
        auto printer = bus.backend->add(labelPrinter("S1", packet));
        printer->pendingIn = {1, 2, 3};
        // readReply works on a pipe that is already open, so the test opens the device itself. The
        // pipe holds a plain pointer to the handle, and opened has to outlive it.
        auto opened = bus.backend->open(printer->info);
        ASSERT_TRUE(opened);
        auto got = bus.transport.readReply(USBPipe{opened->get(), 0x82}, packet, 2.0);
        EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_EQ(printer->transfers.back().length, buffer);
        // The first read took the three bytes, so this one finds nothing.
        EXPECT_TRUE(bus.transport.readReply(USBPipe{opened->get(), 0x82}, packet, 2.0).empty()) << "time-out: empty";
    }
}

namespace {

// A LabelWriter 550 status reply: print status, job field and media status.
std::vector<std::uint8_t> dymoStatus(std::uint8_t print, std::uint32_t job, std::uint8_t media) {
    // A full reply has 32 bytes; the deadline test sends 4 to get one that is too short.
    std::vector<std::uint8_t> r(32, 0);
    r[0] = print;
    // Stores the low byte alone, which is enough for the job values 0 and 7 used here.
    r[1] = static_cast<std::uint8_t>(job);
    r[10] = media;
    return r;
}

// Answers each status request (ESC A 1) with the next scripted reply; the
// last one repeats. An empty reply is silence.
void answerStatusRequests(usb::FakeDevice& d, std::vector<std::vector<std::uint8_t>> replies) {
    // Kept in a shared_ptr because the responder outlives this function and copies of it must go
    // on counting together.
    auto next = std::make_shared<std::size_t>(0);
    d.responder = [replies = std::move(replies), next](usb::FakeDevice& dev, std::span<const std::uint8_t> b) {
        // Other writes, such as the job itself, neither get an answer nor use up a reply.
        if (b.size() != 3 || b[0] != 0x1B || b[1] != 'A' || b[2] != 1) return;
        // With three replies the fourth and later requests stay at index 2. The list must hold at
        // least one reply, or the subtraction would wrap.
        const auto& r = replies[std::min(*next, replies.size() - 1)];
        ++*next;
        dev.pendingIn.insert(dev.pendingIn.end(), r.begin(), r.end());
    };
}

std::size_t statusRequests(const usb::FakeDevice& d) {
    std::size_t n = 0;
    // Compares the whole transfer, so the same three bytes inside a job would not be counted.
    for (const auto& t : d.transfers)
        if (t.bytes == std::vector<std::uint8_t>{0x1B, 'A', 1}) ++n;
    return n;
}

} // namespace

TEST(DymoPrintLock, GrantedAfterTheBusyRepliesThenTheJobIsWritten) {
    Bus bus;
    LogCapture log;
    auto printer = bus.backend->add(labelPrinter("550", 64));
    // The first reply is busy by its print status and the second by its job field alone. Both must
    // be zero, as in the third, before the lock counts as granted.
    answerStatusRequests(*printer, {dymoStatus(1, 0, 0), dymoStatus(0, 7, 0), dymoStatus(0, 0, 0)});
    // 100 bytes are no multiple of the 64-byte packet, so no empty packet follows and the job is
    // the last transfer recorded.
    const auto job = bytes(100);
    auto r = bus.transport.sendWithResult(job, "usb://LabelWriter%20550?serial=550&location=0", false, true);
    EXPECT_TRUE(r.success) << r.message;
    EXPECT_EQ(statusRequests(*printer), 3u);
    // A pause follows each refusal, and none comes after the grant.
    EXPECT_EQ(bus.sleeps, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(1), std::chrono::seconds(1)}));
    EXPECT_TRUE(log.contains("[USB] DYMO lock attempt 1: printer is printing — print=1 job=0 bay=0 error=0 labelsLeft=0"));
    EXPECT_TRUE(log.contains("[USB] DYMO print lock granted (attempt 3): print=0 job=0 bay=0 error=0 labelsLeft=0"));
    // The job follows the last request on the same pipe.
    const auto& last = printer->transfers.back();
    EXPECT_EQ(last.endpoint, 0x01);
    EXPECT_EQ(last.bytes, job);
    // The status read buffer is the IN endpoint's packet size, at least 64.
    for (const auto& t : printer->transfers) {
        if (t.endpoint == 0x82) {
            EXPECT_EQ(t.length, 64u);
        }
    }
}

TEST(DymoPrintLock, MediaProblemsFailAtOnce) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {1, "the label bay is open"},
        {2, "no labels are loaded"},
        {3, "the labels are not inserted properly"},
        {5, "the label roll is empty"},
        {9, "the labels are jammed"},
        {10, "the labels aren’t authentic DYMO labels (the 550 only prints labels with a valid NFC tag)"},
    };
    for (auto [media, reason] : cases) {
        Bus bus;
        LogCapture log;
        // A larger packet than in the other lock tests, so that the read length below is seen to
        // follow the endpoint and not the minimum of 64.
        auto printer = bus.backend->add(labelPrinter("550", 512));
        // The media status goes before a busy print status.
        answerStatusRequests(*printer, {dymoStatus(1, 0, media)});
        auto r = bus.transport.sendWithResult(bytes(10), "usb://P?serial=550", false, true);
        EXPECT_EQ(r.message, std::string("USB write failed: can’t print — ") + reason);
        // One request and no pause: a problem with the labels needs someone at the printer, so it
        // is not retried like a busy status.
        EXPECT_EQ(statusRequests(*printer), 1u) << reason;
        EXPECT_TRUE(bus.sleeps.empty());
        // written joins everything sent to the endpoint. Finding just the three bytes of the
        // request shows that the job was held back.
        EXPECT_TRUE(printer->written(0x01) == std::vector<std::uint8_t>({0x1B, 'A', 1})) << "no job bytes";
        for (const auto& t : printer->transfers) {
            if (t.endpoint == 0x82) {
                EXPECT_EQ(t.length, 512u);
            }
        }
    }
}

TEST(DymoPrintLock, GivesUpAtTheDeadlineWithTheLastReason) {
    struct Case {
        std::vector<std::uint8_t> reply;
        const char* message;
    };
    // A busy printer, a silent one and one that answers too briefly are all retried until the
    // deadline, and the text in brackets tells them apart.
    const Case cases[] = {
        {dymoStatus(1, 0, 0), "USB write failed: the printer didn’t grant a print lock (printer is printing)"},
        {{}, "USB write failed: the printer didn’t grant a print lock (no status reply)"},
        {{0, 0, 0, 0}, "USB write failed: the printer didn’t grant a print lock (short status reply (4 bytes))"},
    };
    for (const auto& c : cases) {
        Bus bus;
        LogCapture log;
        auto printer = bus.backend->add(labelPrinter("550", 64));
        // The single reply is repeated for every attempt.
        answerStatusRequests(*printer, {c.reply});
        auto r = bus.transport.sendWithResult(bytes(10), "usb://P?serial=550", false, true);
        EXPECT_EQ(r.message, c.message);
        // One attempt a second: the 30th pause reaches the deadline.
        EXPECT_EQ(statusRequests(*printer), 30u);
        // A read that times out does not move the fake clock, so silence takes as many attempts as
        // a busy reply: 30 pauses of one second make up the 30 seconds of lockDeadline.
        EXPECT_EQ(bus.sleeps.size(), 30u);
        EXPECT_TRUE(log.contains("[USB] bulk OUT 0x01 failed — " + std::string(c.message) + "; no more endpoints"));
    }
}

TEST(DymoPrintLock, QueryTakesTheLockBeforeItsRequest) {
    Bus bus;
    auto printer = bus.backend->add(labelPrinter("550", 64));
    answerStatusRequests(*printer, {dymoStatus(0, 0, 0)});
    const std::vector<std::uint8_t> request = {0x1B, 'V'};
    // No reply to the request is wanted, yet the IN endpoint is still used for the lock.
    auto got = bus.transport.query("usb://P?serial=550", false, request, false, 1.0, true);
    ASSERT_TRUE(got) << got.error().description();
    // The three bytes of the status request come first and the caller's two bytes follow on the
    // same endpoint.
    EXPECT_EQ(printer->written(0x01), (std::vector<std::uint8_t>{0x1B, 'A', 1, 0x1B, 'V'}));
}
