#pragma once
// Writes a job to a printer behind a serial device (USB serial adapters,
// Bluetooth serial ports): open, raw mode at the chosen speed, write, drain
// and close within one call. Blocks the caller for the whole transfer.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace brevanto::printing::SerialComms {

struct SerialError {
    enum class Kind {
        open,   // detail: the device path
        config, // detail: the terminal call that failed, "tcgetattr" or "tcsetattr"
        write,  // detail: the system's text for the error number
    };
    Kind kind = Kind::open;
    std::string detail;
    int error = 0; // errno of the failed call; 0 when not known

    // The text callers show ("Couldn't open serial port /dev/ttyUSB0.").
    std::string description() const;
};

// The speed the port is set to for a requested baud rate: one of 1200, 2400,
// 4800, 9600, 19200, 38400, 57600, 115200 and 230400 as asked, anything else
// (0 and negative values included) 9600.
std::int64_t supportedBaud(std::int64_t requested);

// Nothing but the bytes already written before a failing write reaches the
// port; every path after a successful open closes the descriptor.
std::expected<void, SerialError> send(std::string_view devicePath, std::int64_t baud,
                                      std::span<const std::uint8_t> data);

} // namespace brevanto::printing::SerialComms
