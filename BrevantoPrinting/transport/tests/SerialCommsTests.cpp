/*
 * Sends jobs through SerialComms to a pseudo-terminal in place of a real port and checks both the
 * bytes and the terminal settings that result. A job goes in by the slave's name and is read back
 * from the master, while speed and mode flags are read from the slave descriptor the test holds.
 * The remaining cases cover the choice of speed and the wording of errors.
 */
#include "BrevantoPrinting/transport/SerialComms.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace brevanto::printing;

namespace {

// A pseudo-terminal pair: the writer opens the slave by its name, the test
// reads what arrives on the master.
struct PtyPair {
    int master = -1;
    // Stays open until destruction, so the settings can still be queried after send has returned.
    int slave = -1;
    std::string slaveName;
    PtyPair() {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) slaveName = name;
    }
    ~PtyPair() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
    // Reads until `count` bytes came or nothing more arrives for a second.
    std::vector<std::uint8_t> read(std::size_t count) const {
        std::vector<std::uint8_t> out;
        while (out.size() < count) {
            pollfd p{master, POLLIN, 0};
            // The one-second limit starts afresh for each chunk. A timeout or an error ends the
            // loop with what has arrived, so a lost byte shows up as a failed comparison, not a
            // hang.
            if (::poll(&p, 1, 1000) <= 0) break;
            std::uint8_t buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }
    speed_t outputSpeed() const {
        termios t{};
        ::tcgetattr(slave, &t);
        return ::cfgetospeed(&t);
    }
};

} // namespace

TEST(SerialComms, ChoosesASupportedSpeed) {
    // Unsupported, zero and negative speeds fall back to 9600: 14400 gives 9600, whereas 230400 is
    // kept.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {9600, 9600}, {14400, 9600}, {230400, 230400}, {460800, 9600}, {0, 9600}, {-1, 9600},
        {1200, 1200}, {115200, 115200},
    };
    for (auto [asked, chosen] : cases) EXPECT_EQ(SerialComms::supportedBaud(asked), chosen) << asked;
}

TEST(SerialComms, JobArrivesOnThePortInRawModeAtTheChosenSpeed) {
    const std::pair<std::int64_t, speed_t> cases[] = {{230400, B230400}, {14400, B9600}, {19200, B19200}};
    for (auto [baud, speed] : cases) {
        PtyPair pty;
        ASSERT_FALSE(pty.slaveName.empty());
        // Bytes a cooked terminal would change: CR/LF mapping, ^C, ^D.
        std::vector<std::uint8_t> job = {'^', 'X', 'A', '\n', '\r', 0x03, 0x04, 0x00, 0xFF, '^', 'X', 'Z'};
        auto sent = SerialComms::send(pty.slaveName, baud, job);
        ASSERT_TRUE(sent.has_value()) << sent.error().description();
        // These twelve bytes fit in the terminal's buffer, so send can finish before anyone reads.
        EXPECT_EQ(pty.read(job.size()), job);
        EXPECT_EQ(pty.outputSpeed(), speed) << baud;
        termios t{};
        ::tcgetattr(pty.slave, &t);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    }
}

TEST(SerialComms, LargeJobIsWrittenWhole) {
    PtyPair pty;
    std::vector<std::uint8_t> job(300000);
    // The cast keeps the low eight bits: i = 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> received;
    // The job exceeds what the terminal buffers, so it must be drained while send is still
    // writing.
    std::thread reader([&] { received = pty.read(job.size()); });
    auto sent = SerialComms::send(pty.slaveName, 115200, job);
    // Join before the assertion: an early return would destroy a joinable thread and terminate the
    // program. It also makes `received` readable here.
    reader.join();
    ASSERT_TRUE(sent.has_value()) << sent.error().description();
    EXPECT_EQ(received, job);
}

TEST(SerialComms, EmptyJobOpensAndConfiguresThePort) {
    PtyPair pty;
    EXPECT_TRUE(SerialComms::send(pty.slaveName, 4800, {}).has_value());
    // With no bytes to compare, the speed shows that the port was configured.
    EXPECT_EQ(pty.outputSpeed(), speed_t(B4800));
}

TEST(SerialComms, ErrorTexts) {
    auto missing = SerialComms::send("/dev/brevanto-no-such-port", 9600, std::vector<std::uint8_t>{1});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().description(), "Couldn't open serial port /dev/brevanto-no-such-port.");

    // A file is no terminal: its settings cannot be read.
    auto notATerminal = SerialComms::send("/dev/null", 9600, std::vector<std::uint8_t>{1});
    ASSERT_FALSE(notATerminal.has_value());
    EXPECT_EQ(notATerminal.error().description(), "Couldn't configure the serial port: tcgetattr.");

    EXPECT_EQ((SerialComms::SerialError{SerialComms::SerialError::Kind::write, "Input/output error"}.description()),
              "Couldn't write to the serial port: Input/output error.");
}
