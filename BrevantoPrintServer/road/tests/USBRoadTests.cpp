// A USB printer's job over the whole road: IPP in, conversion, the USB
// transport down to the device (a scripted one: this machine has no USB bus).
#include "RoadTestSupport.h"

#include "BrevantoPrinting/transport/LibUSBPrinterTransport.h"
#include "platform/usb/fake/FakeUSBBackend.h"

namespace brevanto::server {
namespace {

using namespace roadtest;

// One transport object serves both the delivery and the reachability check, so taking the fake
// device off the bus halfway through shows in both. The first job has to get through while the
// device is attached, because the second half compares against the record it leaves.
TEST(USBRoad, ALabelWriter550GrantsItsLockAndGetsTheJob) {
    RoadWorld world;
    LogCapture log;
    auto bus = std::make_shared<usb::FakeUSBBackend>();
    auto device = bus->add(usb::fakeDevice(0x0922, 0x0028, "55012345", 1, {2},
                                           {usb::interface(0, 7, {usb::bulkOut(0x01, 64), usb::bulkIn(0x02, 64)})}));
    // Busy once, then idle: the lock is granted on the second request.
    auto requests = std::make_shared<int>(0);
    // The counter sits behind a shared_ptr so that the responder's copy and the check after the
    // job see the same number.
    device->responder = [requests](usb::FakeDevice& d, std::span<const std::uint8_t> b) {
        // Job data reaches this responder too. Anything but a three-byte lock request gets no
        // answer, so the count covers lock requests alone.
        if (b.size() != 3 || b[0] != 0x1B || b[1] != 'A') return;
        std::vector<std::uint8_t> status(32, 0);
        // The increment comes first: request 1 is answered with 1 (busy), request 2 and later ones
        // with 0.
        status[0] = ++*requests == 1 ? 1 : 0;
        d.pendingIn.insert(d.pendingIn.end(), status.begin(), status.end());
    };
    // The callback that takes the milliseconds returns at once, so a wait made through it costs
    // the test no time.
    auto transport = std::make_shared<printing::LibUSBPrinterTransport>(
        printing::LibUSBPrinterTransport::Options{bus, {}, [](std::chrono::milliseconds) {}});

    model::PrinterConfig printer;
    printer.id = "desk";
    printer.name = "Desk LabelWriter";
    printer.connectionType = "USB";
    printer.deviceURI = "usb://LabelWriter%20550?serial=55012345&location=16908288";
    printer.language = "DYMO";
    printer.model = "LabelWriter 550";
    printer.resolution = {300, 300};
    world.savePrinters({printer});

    PrintRoadDependencies d = world.dependencies();
    d.delivery.transports.usb = transport;
    d.reachability = std::make_shared<PrinterReachability>(
        PrinterReachability::Probe{}, std::function<PrinterReachability::Clock::time_point()>{},
        [transport](const model::PrinterConfig& p) { return transport->isAttached(p.deviceURI, p.usbMatchByLocation); });
    InProcessServer server(world, "127.0.0.1", d);
    ASSERT_NE(server.port(), 0);

    const Reply reply = readReply(postIPP("127.0.0.1", server.port(), "/ipp/print/desk",
                                          ippRequest(ipp::operation::printJob, 1, {}, labelPDF())));
    // State 9 is "completed" in IPP.
    EXPECT_EQ(reply.jobState(), 9);
    const auto written = device->written(0x01);
    // The two lock requests take six bytes, so a seventh proves that job data followed. Stopping
    // here otherwise also keeps the comparison at offset 3 and the subtraction of 6 below in
    // range.
    ASSERT_GT(written.size(), 6u);
    // Two status requests, then the job itself.
    const std::vector<std::uint8_t> request = {0x1B, 'A', 1};
    EXPECT_TRUE(std::equal(request.begin(), request.end(), written.begin()));
    EXPECT_TRUE(std::equal(request.begin(), request.end(), written.begin() + 3));
    EXPECT_EQ(*requests, 2);
    const auto history = world.history.records();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].state, JobRecord::State::completed);
    // The log counts the job's bytes without the lock requests: with 106 bytes written in all, it
    // must say 100.
    EXPECT_TRUE(log.contains("[Print] job " + std::to_string(*reply.jobID()) + ": USB transmit OK — Wrote " +
                             std::to_string(written.size() - 6) + " bytes to USB printer."))
        << log.all();

    // Unplugged: the monitor's next probe finds it gone, and its next job
    // waits with that reason.
    bus->remove(device);
    EXPECT_EQ(d.reachability->probePrinter(printer),
              (PrinterReachability::Answer{false, "USB printer not connected"}));
    const Reply held = readReply(postIPP("127.0.0.1", server.port(), "/ipp/print/desk",
                                         ippRequest(ipp::operation::printJob, 2, {}, labelPDF())));
    EXPECT_NE(held.jobState(), 9);
    // The newest record comes first, so index 0 is the held job and the completed one has moved to
    // index 1.
    const auto waiting = world.history.records();
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].state, JobRecord::State::waiting);
    EXPECT_EQ(waiting[0].message, "USB printer not connected");
}

} // namespace
} // namespace brevanto::server
