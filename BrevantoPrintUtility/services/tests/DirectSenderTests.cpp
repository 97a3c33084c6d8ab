#include <gtest/gtest.h>

#include <thread>

#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/services/devices/DirectSender.h"
#include "platform/testing/TempHome.h"
#include "platform/testing/SerialCable.h"
#include "platform/usb/fake/FakeUSBBackend.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace std::chrono_literals;

namespace {

PrinterDevice printerOf(std::string type, std::string uri = {}) {
    PrinterDevice p;
    p.connectionType = std::move(type);
    p.deviceURI = std::move(uri);
    return p;
}

// A LabelWriter-like printer on the fake bus: bulk OUT 0x01, bulk IN 0x82,
// answering every status request (ESC A 1) with "idle, lock granted".
std::shared_ptr<usb::FakeDevice> attachLabelWriter(usb::FakeUSBBackend& bus, const std::string& serial) {
    auto device = bus.add(usb::fakeDevice(0x0922, 0x0028, serial, 1, {1, 3, 2},
                                          {usb::interface(0, 7, {usb::bulkOut(0x01, 64), usb::bulkIn(0x02, 64)})}));
    device->responder = [](usb::FakeDevice& d, std::span<const std::uint8_t> b) {
        if (b.size() == 3 && b[0] == 0x1B && b[1] == 'A' && b[2] == 1) d.pendingIn.insert(d.pendingIn.end(), 32, 0);
    };
    return device;
}

std::vector<std::uint8_t> job(std::string_view text) { return {text.begin(), text.end()}; }

const std::vector<std::uint8_t> statusRequest = {0x1B, 'A', 1};

} // namespace

TEST(DirectSender, OtherConnectionTypesAreRefusedByName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Network", "Sending commands isn't supported for a Network connection."},
        {"PDF", "Sending commands isn't supported for a PDF connection."},
        {"Bonjour", "Sending commands isn't supported for a Bonjour connection."},
        {"RawToFile", "Sending commands isn't supported for a Raw to File connection."},
    };
    for (const auto& [type, text] : cases) {
        auto sent = DirectSender::send(job("^XA^XZ"), printerOf(type, "/dev/null"));
        ASSERT_FALSE(sent) << type;
        ASSERT_TRUE(std::holds_alternative<DirectSender::SendError>(sent.error()));
        EXPECT_EQ(DirectSender::description(sent.error()), text);
    }
}

TEST(DirectSender, BluetoothBytesArriveOverTheSerialPortUnchanged) {
    test::SerialCable cable;
    ASSERT_TRUE(cable.ready()) << "no socat pty pair";
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
    PrinterDevice printer = printerOf("Bluetooth", cable.computer);
    printer.serialBaud = 115200;
    auto sent = DirectSender::send(bytes, printer);
    ASSERT_TRUE(sent) << DirectSender::description(sent.error());
    EXPECT_EQ(cable.read(bytes.size()), bytes);

    printer.deviceURI = cable.dir.path() / "no-such-port";
    auto failed = DirectSender::send(bytes, printer);
    ASSERT_FALSE(failed);
    EXPECT_EQ(DirectSender::description(failed.error()), "Couldn't open serial port " + printer.deviceURI + ".");
}

TEST(DirectSender, LabelWriter550TakesItsPrintLockFirst) {
    struct Case {
        const char* language;
        const char* model;
        bool lock;
    };
    const Case cases[] = {
        {"DYMO", "LabelWriter 550 Turbo", true}, {"DYMO", "LabelWriter 5XL", true},
        {"DYMO", "LabelWriter Wireless", true},  {"ZPL", "LabelWriter 550", false},
        {"DYMO", "LabelWriter 450", false},      {"DYMO", "LabelManager 550", false},
    };
    for (const auto& c : cases) {
        auto bus = std::make_shared<usb::FakeUSBBackend>();
        auto device = attachLabelWriter(*bus, "550A");
        PrinterDevice printer = printerOf("USB", "usb://LabelWriter%20550?serial=550A&location=0");
        printer.language = c.language;
        printer.model = c.model;
        DirectSender::Transports transports;
        transports.usb = std::make_shared<printing::LibUSBPrinterTransport>(
            printing::LibUSBPrinterTransport::Options{bus, {}, [](std::chrono::milliseconds) {}});
        const auto bytes = job("\x1B@ label bytes");
        auto sent = DirectSender::send(bytes, printer, transports);
        ASSERT_TRUE(sent) << c.model << ": " << DirectSender::description(sent.error());
        std::lock_guard lock(bus->mutex);
        ASSERT_FALSE(device->transfers.empty());
        EXPECT_EQ(device->transfers.front().bytes == statusRequest, c.lock) << c.language << " " << c.model;
        EXPECT_EQ(device->transfers.back().bytes, bytes);
    }
}

TEST(DirectSender, USBFailuresInTheAppsWords) {
    auto bus = std::make_shared<usb::FakeUSBBackend>();
    DirectSender::Transports transports;
    transports.usb = std::make_shared<printing::LibUSBPrinterTransport>(
        printing::LibUSBPrinterTransport::Options{bus, {}, [](std::chrono::milliseconds) {}});
    auto missing = DirectSender::send(job("x"), printerOf("USB", "usb://Printer?serial=GONE&location=0"), transports);
    ASSERT_FALSE(missing);
    ASSERT_TRUE(std::holds_alternative<printing::USBTransportError>(missing.error()));
    const std::string text = DirectSender::description(missing.error());
    EXPECT_TRUE(text.starts_with("USB device not found (")) << text;

    using printing::USBPrinterError;
    const std::pair<printing::USBTransportError, const char*> texts[] = {
        {{USBPrinterError::deviceNotFound, "serial S1"}, "USB device not found (serial S1)"},
        {{USBPrinterError::openDeviceFailed, "Access denied"}, "Could not open USB device: Access denied"},
        {{USBPrinterError::openInterfaceFailed, "busy"}, "Could not open USB interface: busy"},
        {{USBPrinterError::pipeFailed, "stall"}, "Could not open USB pipe: stall"},
        {{USBPrinterError::writeFailed, "timed out"}, "USB write failed: timed out"},
        {{USBPrinterError::noPrinterInterface, ""}, "No USB interface with a bulk OUT endpoint found"},
        {{USBPrinterError::noBulkOutEndpoint, ""}, "No bulk OUT endpoint on the printer interface"},
    };
    for (const auto& [error, expected] : texts) EXPECT_EQ(DirectSender::description(error), expected);
    using Serial = printing::SerialComms::SerialError;
    EXPECT_EQ(DirectSender::description(Serial{Serial::Kind::config, "tcsetattr"}),
              "Couldn't configure the serial port: tcsetattr.");
    EXPECT_EQ(DirectSender::description(Serial{Serial::Kind::write, "Input/output error"}),
              "Couldn't write to the serial port: Input/output error.");
}

TEST(DirectSender, EmptyDataGoesToTheTransportLikeAnyOther) {
    int calls = 0;
    std::size_t size = 99;
    DirectSender::Transports transports;
    transports.serial = [&](std::string_view path, std::int64_t baud, std::span<const std::uint8_t> data)
        -> std::expected<void, printing::SerialComms::SerialError> {
        ++calls;
        size = data.size();
        EXPECT_EQ(path, "/dev/rfcomm0");
        EXPECT_EQ(baud, 9600);
        return {};
    };
    ASSERT_TRUE(DirectSender::send({}, printerOf("Bluetooth", "/dev/rfcomm0"), transports));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(size, 0u);
}

TEST(DirectSender, TakesTheStoredPrinterSettings) {
    PrinterSettings printer;
    printer.setConnectionType(PrinterSettings::ConnectionType::Network);
    auto refused = DirectSender::send(job("^XA^XZ"), printer);
    ASSERT_FALSE(refused);
    EXPECT_EQ(DirectSender::description(refused.error()), "Sending commands isn't supported for a Network connection.");

    test::SerialCable cable;
    ASSERT_TRUE(cable.ready()) << "no socat pty pair";
    printer.setConnectionType(PrinterSettings::ConnectionType::Bluetooth);
    printer.setDeviceURI(QString::fromStdString(cable.computer));
    printer.setSerialBaud(57600);
    ASSERT_TRUE(DirectSender::send(job("! 0 200 200 210 1\r\nPRINT\r\n"), printer));
    EXPECT_EQ(cable.read(26), job("! 0 200 200 210 1\r\nPRINT\r\n"));
}
