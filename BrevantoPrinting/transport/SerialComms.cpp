/*
 * Writes one job to a serial device and leaves nothing open behind. A call opens the path, turns
 * the line raw at a supported speed, writes until the buffer is used up and waits for the output
 * to drain. The first of the checked steps to fail ends the call with its kind and errno, so part
 * of a job may already be out after a write failure.
 */
#include "BrevantoPrinting/transport/SerialComms.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace brevanto::printing::SerialComms {

namespace {

// Termios wants its own B constants, which need not equal the rate. The cases must match
// supportedBaud: a rate added only there would be set as 9600 here.
speed_t speedConstant(std::int64_t baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B9600;
    }
}

// Closes the descriptor on every way out of send.
struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

} // namespace

std::string SerialError::description() const {
    switch (kind) {
    case Kind::open: return "Couldn't open serial port " + detail + ".";
    case Kind::config: return "Couldn't configure the serial port: " + detail + ".";
    case Kind::write: return "Couldn't write to the serial port: " + detail + ".";
    }
    return detail;
}

std::int64_t supportedBaud(std::int64_t requested) {
    switch (requested) {
    case 1200:
    case 2400:
    case 4800:
    case 19200:
    case 38400:
    case 57600:
    case 115200:
    case 230400: return requested;
    default: return 9600;
    }
}

std::expected<void, SerialError> send(std::string_view devicePath, std::int64_t baud,
                                      std::span<const std::uint8_t> data) {
    const std::string path(devicePath);
    int fd;
    // An open interrupted by a signal is tried again rather than reported.
    do {
        // O_NOCTTY keeps the port from becoming the process's controlling terminal.
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(SerialError{SerialError::Kind::open, path, errno});
    Descriptor port{fd};

    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return std::unexpected(SerialError{SerialError::Kind::config, "tcgetattr", errno});
    ::cfmakeraw(&settings);
    const speed_t speed = speedConstant(supportedBaud(baud));
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
    // CLOCAL ignores the modem lines, so a cable without carrier detect does not hold up the
    // write.
    settings.c_cflag |= CREAD | CLOCAL;
    if (::tcsetattr(fd, TCSANOW, &settings) != 0)
        return std::unexpected(SerialError{SerialError::Kind::config, "tcsetattr", errno});

    // A signal arriving mid-job or a port that takes part of a buffer per
    // call must not cut the label short: both are simply continued.
    std::size_t offset = 0;
    while (offset < data.size()) {
        const ssize_t n = ::write(fd, data.data() + offset, data.size() - offset);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno and would repeat forever, so it is reported as EIO.
        if (n <= 0) {
            const int error = n == 0 ? EIO : errno;
            return std::unexpected(SerialError{SerialError::Kind::write, std::strerror(error), error});
        }
        offset += static_cast<std::size_t>(n);
    }
    ::tcdrain(fd);
    return {};
}

} // namespace brevanto::printing::SerialComms
