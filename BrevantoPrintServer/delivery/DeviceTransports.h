#pragma once
// The transports to devices attached to this computer, USB printers and
// serial ports, for the process's Transports.
#include "BrevantoPrintServer/delivery/Transports.h"

namespace brevanto::server {

// The printing library's serial writer behind delivery's interface.
class SerialCommsWriter final : public SerialPortWriter {
public:
    std::expected<void, std::string> send(std::string_view devicePath, std::int64_t baud,
                                          std::span<const std::uint8_t> data) override;
};

// `transports` with the USB transport (the system's USB) and the serial
// writer set.
Transports withDeviceTransports(Transports transports);

} // namespace brevanto::server
