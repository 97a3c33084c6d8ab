#pragma once
// What the rest of the printing library knows of USB printers: the record of
// an attached printer, its device URI, and the transport that writes a job to
// it. The transport itself (libusb, with the DYMO print-lock handshake) is a
// separate implementation of USBPrinterTransport.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevanto::printing {

struct USBPrinter {
    std::uint16_t vendorID = 0;
    std::uint16_t productID = 0;
    std::uint32_t locationID = 0; // position on the bus; 0 when the device has none
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::string> serialNumber;
    std::uint64_t registryEntryID = 0;

    // "usb://" + product ("USB Printer" when absent) percent-encoded for a URL
    // host + "?serial=" + serial (empty when absent) percent-encoded for a
    // query value + "&location=" + locationID in decimal. Both query items are
    // always present: usb://Label%20Printer?serial=S1&location=5.
    std::string uri() const;
};

// In this order; LabelPrinter passes them on unchanged.
enum class USBPrinterError {
    deviceNotFound,
    openDeviceFailed,
    openInterfaceFailed,
    pipeFailed,
    writeFailed,
    noPrinterInterface,
    noBulkOutEndpoint,
};

// A short sentence for the user ("The USB printer was not found.").
std::string_view description(USBPrinterError error);

// A failure with what the system said about it: its description is the text
// users and logs see ("USB device not found (serial S1)").
struct USBTransportError {
    USBPrinterError kind = USBPrinterError::deviceNotFound;
    std::string detail;
    // The failed transfer's status (usb::TransferStatus) of a writeFailed;
    // 0 where no transfer failed.
    std::uint32_t status = 0;
    std::string description() const;
};

class USBPrinterTransport {
public:
    virtual ~USBPrinterTransport() = default;

    // Finds the device named by `deviceURI` (by its location when
    // `matchByLocation`, else by its serial number), opens its printer-class
    // interface and writes `bytes` to its bulk OUT endpoint, blocking until
    // done. With `dymoLock` it first obtains the LabelWriter 550 print lock.
    // Result: the number of bytes written. Nothing is written when the device
    // is not found or cannot be opened.
    virtual std::expected<std::int64_t, USBPrinterError> send(std::span<const std::uint8_t> bytes,
                                                              std::string_view deviceURI, bool matchByLocation,
                                                              bool dymoLock) = 0;

    struct Result {
        bool success = false;
        std::string message; // what the job history shows
    };
    // send, never failing towards the caller: "Wrote N bytes to USB printer."
    // or the failure's description.
    virtual Result sendWithResult(std::span<const std::uint8_t> bytes, std::string_view deviceURI,
                                  bool matchByLocation, bool dymoLock);

    // Whether the device the URI names is attached now; nothing is opened.
    virtual bool isAttached(std::string_view deviceURI, bool matchByLocation) = 0;

    struct DeviceAddress {
        std::optional<std::uint32_t> location;
        std::optional<std::string> serial; // percent-decoded; "" when the item is empty
    };
    // The first "location" and "serial" query items (names compared exactly);
    // neither for a text that is no URL. Scheme and host are not looked at.
    static DeviceAddress parseDeviceURI(std::string_view uri);
};

} // namespace brevanto::printing
