#pragma once
// Sends bytes already in a printer's command language straight to its
// device, without the print server: USB through the printing library's
// transport (with the LabelWriter 550 print lock where the printer needs
// it), Bluetooth through its serial port. Every other connection type is
// refused. Blocks its thread for the whole transfer: callers run it on a
// background thread and hand the outcome to the main thread.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "BrevantoPrinting/transport/LibUSBPrinterTransport.h"
#include "BrevantoPrinting/transport/SerialComms.h"
#include "BrevantoPrintUtility/services/devices/PrinterDevice.h"

namespace brevanto::utility::DirectSender {

// The printer's connection type cannot be reached from the app; carries its
// display name.
struct SendError {
    std::string connectionName;
};

using Error = std::variant<SendError, printing::USBTransportError, printing::SerialComms::SerialError>;

struct Transports {
    // The system's USB when none.
    std::shared_ptr<printing::LibUSBPrinterTransport> usb;
    // SerialComms::send when empty.
    std::function<std::expected<void, printing::SerialComms::SerialError>(
        std::string_view path, std::int64_t baud, std::span<const std::uint8_t> data)>
        serial;
};

std::expected<void, Error> send(std::span<const std::uint8_t> data, const PrinterDevice& printer,
                                const Transports& transports = {});
inline std::expected<void, Error> send(std::span<const std::uint8_t> data, const PrinterSettings& printer,
                                       const Transports& transports = {}) {
    return send(data, deviceOf(printer), transports);
}

// The text the app shows for a failed send: a sentence in the interface
// language that says what happened, without the system's codes and calls.
std::string description(const Error& error);
// The failure in the system's words (the call, the status code), for the
// log; send() logs each failure so.
std::string technicalDescription(const Error& error);

// The name an unsupported connection type is shown with.
std::string connectionDisplayName(const std::string& connectionType);

} // namespace brevanto::utility::DirectSender
