/*
 * Lets socat make two linked pseudo-terminals, waits for both links to appear, then opens the
 * printer's end and keeps it in fd_, from which read() collects what arrives.
 */
#include "platform/testing/SerialCable.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace brevanto::test {

SerialCable::SerialCable()
    : socat_({"socat", "pty,raw,echo=0,link=" + computer, "pty,raw,echo=0,link=" + printer}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(std::filesystem::exists(computer) && std::filesystem::exists(printer))) {
        // Leaves fd_ at -1, so ready() stays false.
        if (std::chrono::steady_clock::now() > deadline || !socat_.running()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    fd_ = ::open(printer.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd_, TCSANOW, &t);
}

SerialCable::~SerialCable() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::uint8_t> SerialCable::read(std::size_t count, int quietMillis) const {
    std::vector<std::uint8_t> out;
    while (out.size() < count) {
        pollfd p{fd_, POLLIN, 0};
        // The quiet time starts anew with each poll, so a slow but steady sender is not cut off.
        if (::poll(&p, 1, quietMillis) <= 0) break;
        std::uint8_t buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        // May pass `count`: asked for 10 with 25 waiting, one read can return all 25.
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

} // namespace brevanto::test
