/*
 * Sends jobs through PrinterDelivery to the device transports, with a pseudo-terminal in place of
 * a serial port and a fake bus in place of USB hardware. Both tests check the result text and then
 * compare the bytes that came out at the device end with the job. Both then point the same printer
 * at a device that isn't there and expect a failure that names it.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include "BrevantoPrintServer/delivery/DeviceTransports.h"
#include "BrevantoPrintServer/delivery/PrinterDelivery.h"
#include "BrevantoPrinting/transport/LibUSBPrinterTransport.h"
#include "platform/usb/fake/FakeUSBBackend.h"

using namespace brevanto;
using namespace brevanto::server;

TEST(DeviceTransports, SerialPrinterJobArrivesOnThePort) {
    int master = -1, slave = -1;
    char name[256] = {};
    // The slave's path becomes the device URI and the test reads from the master. The slave stays
    // open here too, because on Linux reading the master fails once its last user has closed it.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);

    PrinterDelivery::Options o;
    o.transports = withDeviceTransports({});
    o.log = [](std::string_view) {};
    PrinterDelivery delivery(o);
    model::PrinterConfig p;
    p.connectionType = "Bluetooth";
    p.deviceURI = name;
    p.serialBaud = 38400;
    const std::string job = "SIZE 50 mm,30 mm\r\nPRINT 1\r\n";
    auto r = delivery.transmit(std::vector<std::uint8_t>(job.begin(), job.end()), p, 7);
    // The two lines have 18 and 9 bytes. A terminal that still processed output would turn each \n
    // into \r\n and spoil the comparison below.
    EXPECT_EQ(r, (DeliveryResult{true, "wrote 27 bytes"}));

    std::string received;
    // The job may arrive in pieces. A second without data ends the loop, so lost bytes fail the
    // comparison instead of hanging the test.
    while (received.size() < job.size()) {
        pollfd pf{master, POLLIN, 0};
        if (::poll(&pf, 1, 1000) <= 0) break;
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(received, job);

    p.deviceURI = "/dev/brevanto-missing-port";
    EXPECT_EQ(delivery.transmit(std::vector<std::uint8_t>{1}, p, 8),
              (DeliveryResult{false, "Couldn't open serial port /dev/brevanto-missing-port."}));
    ::close(master);
    ::close(slave);
}

TEST(DeviceTransports, USBPrinterJobReachesItsDevice) {
    auto bus = std::make_shared<usb::FakeUSBBackend>();
    // The serial ZB1 is what the device URI below asks for, and 0x01 is the endpoint whose bytes
    // are compared with the job.
    auto printer = bus->add(usb::fakeDevice(0x0A5F, 0x0164, "ZB1", 2, {4},
                                            {usb::interface(0, 7, {usb::bulkOut(0x01, 64), usb::bulkIn(0x02, 64)})}));
    PrinterDelivery::Options o;
    o.transports.usb = std::make_shared<printing::LibUSBPrinterTransport>(printing::LibUSBPrinterTransport::Options{bus, {}, {}});
    std::vector<std::string> log;
    o.log = [&](std::string_view l) { log.emplace_back(l); };
    PrinterDelivery delivery(o);
    model::PrinterConfig p;
    p.connectionType = "USB";
    p.language = "ZPL";
    p.deviceURI = "usb://ZTC%20GK420d?serial=ZB1&location=0";
    const std::string job = "^XA^FO50,50^FDHello^FS^XZ";
    auto r = delivery.transmit(std::vector<std::uint8_t>(job.begin(), job.end()), p, 9);
    EXPECT_EQ(r, (DeliveryResult{true, "Wrote 25 bytes to USB printer."}));
    EXPECT_EQ(printer->written(0x01), std::vector<std::uint8_t>(job.begin(), job.end()));

    // The model matches but the serial doesn't, so the job must not go to the ZB1 device that is
    // still on the bus.
    p.deviceURI = "usb://ZTC%20GK420d?serial=OTHER&location=0";
    EXPECT_EQ(delivery.transmit(std::vector<std::uint8_t>{1}, p, 10),
              (DeliveryResult{false, "USB device not found (serial OTHER)"}));
}
