/*
 * Supplies the USB and serial members of a Transports value and leaves its others as they came.
 * Serial jobs go through SerialCommsWriter to SerialComms.
 */
#include "BrevantoPrintServer/delivery/DeviceTransports.h"

#include "BrevantoPrinting/transport/LibUSBPrinterTransport.h"
#include "BrevantoPrinting/transport/SerialComms.h"

namespace brevanto::server {

std::expected<void, std::string> SerialCommsWriter::send(std::string_view devicePath, std::int64_t baud,
                                                         std::span<const std::uint8_t> data) {
    auto sent = printing::SerialComms::send(devicePath, baud, data);
    // Callers expect a plain string, so the typed error is reduced to its description here.
    if (!sent) return std::unexpected(sent.error().description());
    return {};
}

Transports withDeviceTransports(Transports transports) {
    transports.usb = std::make_shared<printing::LibUSBPrinterTransport>();
    transports.serial = std::make_shared<SerialCommsWriter>();
    return transports;
}

} // namespace brevanto::server
