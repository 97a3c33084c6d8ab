/*
 * Checks that a send picks its route by the printer's connection type, delivers the bytes
 * unchanged and reports failures readably. Each test builds a printer, as a plain PrinterDevice or
 * as stored PrinterSettings, and passes it to DirectSender::send with the job. USB goes to a fake
 * bus through the Transports argument; serial goes to a callback there, or to a pty pair when no
 * Transports are given. A failure comes back as one of several error types, which description()
 * turns into a sentence and technicalDescription() into log text. The sentence depends on the
 * Translator's global language, so a test that changes it must reset it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "BrevantoLocalisation/Translator.h"

#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/services/devices/DirectSender.h"
#include "platform/testing/TempHome.h"
#include "platform/testing/SerialCable.h"
#include "platform/usb/fake/FakeUSBBackend.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace std::chrono_literals;

namespace {

// Sets only the type and the address. Tests that need a language, model or baud rate set it
// afterwards, and the others rely on the defaults of PrinterDevice.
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
    // The length is checked as well as the first bytes, so a longer job that also starts with ESC
    // is taken as data and gets no reply.
    device->responder = [](usb::FakeDevice& d, std::span<const std::uint8_t> b) {
        if (b.size() == 3 && b[0] == 0x1B && b[1] == 'A' && b[2] == 1) d.pendingIn.insert(d.pendingIn.end(), 32, 0);
    };
    return device;
}

std::vector<std::uint8_t> job(std::string_view text) { return {text.begin(), text.end()}; }

// The same three bytes the fake printer answers, kept here so that a test can recognise the
// request among the recorded transfers.
const std::vector<std::uint8_t> statusRequest = {0x1B, 'A', 1};

} // namespace

TEST(DirectSender, OtherConnectionTypesAreRefusedByName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Network", "Sending commands isn't supported for a Network connection."},
        {"PDF", "Sending commands isn't supported for a PDF connection."},
        {"Bonjour", "Sending commands isn't supported for a Bonjour connection."},
        {"RawToFile", "Sending commands isn't supported for a Raw to File connection."},
    };
    // /dev/null can be opened and written to, so the refusal has to come from the connection type
    // and not from a bad path. The error must also be the SendError alternative, not a USB or
    // serial one.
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
    // Since 7 and 256 share no factor, every byte value occurs within the first 256 steps, control
    // characters included: i = 37 gives 259, which is stored as 3. A port left in a terminal mode
    // that interprets such bytes would change or swallow some of them.
    for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
    PrinterDevice printer = printerOf("Bluetooth", cable.computer);
    printer.serialBaud = 115200;
    // No transports are passed, so this goes through the real serial code. The job is small enough
    // to be sent before anyone reads, which lets one thread write and then read.
    auto sent = DirectSender::send(bytes, printer);
    ASSERT_TRUE(sent) << DirectSender::description(sent.error());
    EXPECT_EQ(cable.read(bytes.size()), bytes);

    // The name lies inside the cable's own temporary directory, so it can't match a real port on
    // the machine running the test.
    printer.deviceURI = cable.dir.path() / "no-such-port";
    auto failed = DirectSender::send(bytes, printer);
    ASSERT_FALSE(failed);
    EXPECT_EQ(DirectSender::description(failed.error()),
              "The serial port " + printer.deviceURI + " doesn’t exist. Check that the printer is paired and connected.");
}

TEST(DirectSender, LabelWriter550TakesItsPrintLockFirst) {
    struct Case {
        const char* language;
        const char* model;
        bool lock;
    };
    // The lock depends on language and model together. ZPL on a LabelWriter 550 takes none, and
    // neither does a DYMO LabelManager 550, so "550" in the name is not enough. The 5XL and the
    // Wireless take it without having that number.
    const Case cases[] = {
        {"DYMO", "LabelWriter 550 Turbo", true}, {"DYMO", "LabelWriter 5XL", true},
        {"DYMO", "LabelWriter Wireless", true},  {"ZPL", "LabelWriter 550", false},
        {"DYMO", "LabelWriter 450", false},      {"DYMO", "LabelManager 550", false},
    };
    for (const auto& c : cases) {
        // Each case gets a new bus and device, so the first recorded transfer belongs to this case
        // and not to the one before.
        auto bus = std::make_shared<usb::FakeUSBBackend>();
        auto device = attachLabelWriter(*bus, "550A");
        // The serial in the address has to match the attached device's. The model named in the
        // address stays the same in all cases, so only the language and model fields set below
        // vary.
        PrinterDevice printer = printerOf("USB", "usb://LabelWriter%20550?serial=550A&location=0");
        printer.language = c.language;
        printer.model = c.model;
        DirectSender::Transports transports;
        // The callback that receives a duration does nothing, so a pause requested through it
        // takes no time in the test.
        transports.usb = std::make_shared<printing::LibUSBPrinterTransport>(
            printing::LibUSBPrinterTransport::Options{bus, {}, [](std::chrono::milliseconds) {}});
        // The hex escape ends at the @, which is not a hex digit, so the job starts with the two
        // bytes ESC and @.
        const auto bytes = job("\x1B@ label bytes");
        auto sent = DirectSender::send(bytes, printer, transports);
        ASSERT_TRUE(sent) << c.model << ": " << DirectSender::description(sent.error());
        // The recorded transfers are read under the bus's mutex, and only once the send has
        // returned.
        std::lock_guard lock(bus->mutex);
        ASSERT_FALSE(device->transfers.empty());
        // Compares two truths: the first transfer is the status request exactly when a lock is
        // expected. A needless request fails the test just as a missing one does.
        EXPECT_EQ(device->transfers.front().bytes == statusRequest, c.lock) << c.language << " " << c.model;
        // With or without the lock, the job goes out whole in one transfer and nothing follows it.
        EXPECT_EQ(device->transfers.back().bytes, bytes);
    }
}

// A failed send reads as a sentence of the interface language that says
// what happened; the system's calls, status codes and error texts stay in
// the log.
TEST(DirectSender, FailuresReadAsSentencesOfTheInterfaceLanguage) {
    auto bus = std::make_shared<usb::FakeUSBBackend>();
    DirectSender::Transports transports;
    transports.usb = std::make_shared<printing::LibUSBPrinterTransport>(
        printing::LibUSBPrinterTransport::Options{bus, {}, [](std::chrono::milliseconds) {}});
    // The bus is empty, so this error comes from a real lookup, unlike those in the table below,
    // which are built by hand. Its serial, GONE, appears in the technical text but not in the
    // sentence.
    auto missing = DirectSender::send(job("x"), printerOf("USB", "usb://Printer?serial=GONE&location=0"), transports);
    ASSERT_FALSE(missing);
    ASSERT_TRUE(std::holds_alternative<printing::USBTransportError>(missing.error()));
    EXPECT_EQ(DirectSender::description(missing.error()),
              "The USB printer was not found. Check that it is connected and switched on.");
    EXPECT_EQ(DirectSender::technicalDescription(missing.error()), "USB device not found (serial GONE)");

    using printing::USBPrinterError;
    using USB = printing::USBTransportError;
    using Serial = printing::SerialComms::SerialError;
    namespace status = usb::TransferStatus;
    // One error with the sentence expected in each language. The table is walked twice, once per
    // language, because the language is a global setting.
    struct Case {
        DirectSender::Error error;
        const char* english;
        const char* german;
    };
    // The error kind alone doesn't settle the sentence. For openDeviceFailed the system's text
    // decides: "Resource busy" becomes "another program is using it", while "Other error" falls
    // back to the general sentence. For writeFailed the transfer status decides, or the detail
    // text where no status is given. For a serial port it is the kind together with errno: opening
    // with EACCES and with EBUSY read differently.
    const Case cases[] = {
        {USB{USBPrinterError::deviceNotFound, "serial S1"},
         "The USB printer was not found. Check that it is connected and switched on.",
         "Der USB-Drucker wurde nicht gefunden. Prüfen Sie, ob er angeschlossen und eingeschaltet ist."},
        {USB{USBPrinterError::openDeviceFailed, "Access denied (insufficient permissions)"},
         "The USB printer couldn’t be opened: this user isn’t allowed to use it.",
         "Der USB-Drucker konnte nicht geöffnet werden: Dieser Benutzer darf ihn nicht verwenden."},
        {USB{USBPrinterError::openDeviceFailed, "Resource busy"},
         "The USB printer couldn’t be opened: another program is using it.",
         "Der USB-Drucker konnte nicht geöffnet werden: Ein anderes Programm verwendet ihn."},
        {USB{USBPrinterError::openDeviceFailed, "No such device (it may have been disconnected)"},
         "The USB printer couldn’t be opened: it is no longer connected.",
         "Der USB-Drucker konnte nicht geöffnet werden: Er ist nicht mehr angeschlossen."},
        {USB{USBPrinterError::openDeviceFailed, "Other error"}, "The USB printer could not be opened.",
         "Der USB-Drucker konnte nicht geöffnet werden."},
        {USB{USBPrinterError::openInterfaceFailed, "could not open any interface nub"},
         "The printer interface of the USB device could not be opened.",
         "Die Druckerschnittstelle des USB-Geräts konnte nicht geöffnet werden."},
        {USB{USBPrinterError::pipeFailed, "endpoint 0x01 is not on interface #0"},
         "The data connection to the USB printer could not be opened.",
         "Die Datenverbindung zum USB-Drucker konnte nicht geöffnet werden."},
        {USB{USBPrinterError::writeFailed, "IOReturn 0xE00002D6 after 65536 bytes", status::timeout},
         "The USB printer stopped taking data.", "Der USB-Drucker hat keine Daten mehr angenommen."},
        {USB{USBPrinterError::writeFailed, "IOReturn 0xE00002C0", status::noDevice},
         "The USB printer was disconnected while the data was sent.",
         "Der USB-Drucker wurde getrennt, während die Daten gesendet wurden."},
        {USB{USBPrinterError::writeFailed, "IOReturn 0xE000404F", status::stall}, "The USB printer refused the data.",
         "Der USB-Drucker hat die Daten abgelehnt."},
        {USB{USBPrinterError::writeFailed, "IOReturn 0xE00002CA", status::io}, "Sending to the USB printer failed.",
         "Das Senden an den USB-Drucker ist fehlgeschlagen."},
        {USB{USBPrinterError::writeFailed, "can’t print — the label bay is open"},
         "The printer can’t print: its label bay is open.", "Der Drucker kann nicht drucken: Sein Etikettenfach ist offen."},
        {USB{USBPrinterError::writeFailed, "can’t print — the labels aren’t authentic DYMO labels (the 550 only prints "
                                           "labels with a valid NFC tag)"},
         "The printer can’t print: it takes only DYMO labels with a valid NFC tag.",
         "Der Drucker kann nicht drucken: Er nimmt nur DYMO-Etiketten mit gültigem NFC-Tag an."},
        {USB{USBPrinterError::writeFailed, "the printer didn’t grant a print lock (printer is printing)"},
         "The printer stayed busy and didn’t take the job.", "Der Drucker blieb beschäftigt und hat den Auftrag nicht angenommen."},
        {USB{USBPrinterError::noPrinterInterface, ""}, "The USB device has no printer interface.",
         "Das USB-Gerät hat keine Druckerschnittstelle."},
        {Serial{Serial::Kind::open, "/dev/rfcomm0", EACCES},
         "The serial port /dev/rfcomm0 can’t be opened: this user isn’t allowed to use it.",
         "Die serielle Schnittstelle /dev/rfcomm0 kann nicht geöffnet werden: Dieser Benutzer darf sie nicht verwenden."},
        {Serial{Serial::Kind::open, "/dev/rfcomm0", EBUSY}, "The serial port /dev/rfcomm0 is in use by another program.",
         "Die serielle Schnittstelle /dev/rfcomm0 wird von einem anderen Programm verwendet."},
        {Serial{Serial::Kind::config, "tcsetattr", EINVAL}, "The serial port couldn’t be set up.",
         "Die serielle Schnittstelle konnte nicht eingerichtet werden."},
        {Serial{Serial::Kind::write, "Input/output error", EIO},
         "The connection to the serial port broke off while the data was sent.",
         "Die Verbindung zur seriellen Schnittstelle brach ab, während die Daten gesendet wurden."},
        {Serial{Serial::Kind::write, "No space left on device", ENOSPC}, "Couldn’t write to the serial port.",
         "Auf die serielle Schnittstelle konnte nicht geschrieben werden."},
    };
    // Fragments of the detail texts above that must not reach the user. Only the English sentences
    // are searched for them; the German ones are compared in full.
    const auto technical = {"IOReturn", "0x", "tcsetattr", "Input/output", "Access denied", "nub", "#0"};
    // Starts from the default language whatever an earlier test left behind, since the first pass
    // expects English.
    localisation::Translator::reset();
    for (const Case& c : cases) {
        const std::string text = DirectSender::description(c.error);
        EXPECT_EQ(text, c.english) << DirectSender::technicalDescription(c.error);
        for (std::string_view word : technical) EXPECT_EQ(text.find(word), std::string::npos) << text;
    }
    // The errors are the same objects as before, so the language is applied when description() is
    // called, not when the error is made.
    localisation::Translator::configure(localisation::AppLanguage::german, std::nullopt);
    for (const Case& c : cases)
        EXPECT_EQ(DirectSender::description(c.error), c.german) << DirectSender::technicalDescription(c.error);
    // The checks since the switch to German are EXPECTs, which don't leave the test when they
    // fail, so this reset is reached and later tests find English again.
    localisation::Translator::reset();
    // The log keeps what the system said.
    EXPECT_EQ(DirectSender::technicalDescription(Serial{Serial::Kind::config, "tcsetattr", EINVAL}),
              "Couldn't configure the serial port: tcsetattr. (Invalid argument)");
    // The log text carries the detail but not the status: the stall that chose "refused the data"
    // above shows here only as the IOReturn code.
    EXPECT_EQ(DirectSender::technicalDescription(USB{USBPrinterError::writeFailed, "IOReturn 0xE000404F", status::stall}),
              "USB write failed: IOReturn 0xE000404F");
}

TEST(DirectSender, EmptyDataGoesToTheTransportLikeAnyOther) {
    int calls = 0;
    // Starts at a value the send can't produce, so the 0 checked at the end must have come from
    // the transport being called.
    std::size_t size = 99;
    DirectSender::Transports transports;
    transports.serial = [&](std::string_view path, std::int64_t baud, std::span<const std::uint8_t> data)
        -> std::expected<void, printing::SerialComms::SerialError> {
        ++calls;
        size = data.size();
        EXPECT_EQ(path, "/dev/rfcomm0");
        // The printer was built without a baud rate, so 9600 is the default that reaches the
        // transport.
        EXPECT_EQ(baud, 9600);
        return {};
    };
    // An empty job is not cut short as a success or refused as an error; the transport is called
    // once and decides.
    ASSERT_TRUE(DirectSender::send({}, printerOf("Bluetooth", "/dev/rfcomm0"), transports));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(size, 0u);
}

TEST(DirectSender, TakesTheStoredPrinterSettings) {
    PrinterSettings printer;
    // The stored settings hold the type as an enum, yet the refusal must read the same as for the
    // plain device, whose type is a string.
    printer.setConnectionType(PrinterSettings::ConnectionType::Network);
    auto refused = DirectSender::send(job("^XA^XZ"), printer);
    ASSERT_FALSE(refused);
    EXPECT_EQ(DirectSender::description(refused.error()), "Sending commands isn't supported for a Network connection.");

    test::SerialCable cable;
    ASSERT_TRUE(cable.ready()) << "no socat pty pair";
    printer.setConnectionType(PrinterSettings::ConnectionType::Bluetooth);
    printer.setDeviceURI(QString::fromStdString(cable.computer));
    // Differs from the 9600 default. The pty carries the bytes either way, so this line shows that
    // a stored rate is accepted, not that it is applied.
    printer.setSerialBaud(57600);
    ASSERT_TRUE(DirectSender::send(job("! 0 200 200 210 1\r\nPRINT\r\n"), printer));
    // 26 is the length of the job: 17 characters and CR LF in the first line, then PRINT and CR
    // LF, so 19 + 7.
    EXPECT_EQ(cable.read(26), job("! 0 200 200 210 1\r\nPRINT\r\n"));
}
