// The raw TCP sender of the test label against loopback listeners: the
// bytes arrive whole on the port the address names (with and without a
// scheme, IPv4 and bracketed IPv6), the strict reading of typed addresses,
// and the refusals and errors: Bonjour, a host that does not resolve, no
// answer, an early close and a printer that stops reading.
#include <gtest/gtest.h>

#include <unistd.h>

#include "BrevantoPrintUtility/setup/RawTCPSender.h"
#include "BrevantoPrintUtility/setup/tests/LoopbackPrinter.h"
#include "platform/testing/LoopbackPort.h"

using namespace brevanto::utility;
using namespace std::chrono_literals;
using brevanto::utility::test::LoopbackPrinter;

namespace {

std::vector<std::uint8_t> payload(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return out;
}

const std::string refusal =
    "Test labels can't be sent to this kind of connection from here \u2014 create the printer and use Test Print.";
const std::string notFound = "Couldn\u2019t find the printer at that address.";

} // namespace

TEST(RawTCPSender, ReadsTypedAddressesStrictly) {
    struct Case {
        const char* typed;
        std::optional<RawTCPAddress> address; // none: refused
        RawTCPAddressError error = RawTCPAddressError::malformed;
    };
    const Case cases[] = {
        {"192.168.1.50", RawTCPAddress{"192.168.1.50", 9100, false}},
        {"192.168.1.50:9101", RawTCPAddress{"192.168.1.50", 9101, false}},
        {"socket://192.168.1.50:9101", RawTCPAddress{"192.168.1.50", 9101, false}},
        {"socket://printer.local:9101/", RawTCPAddress{"printer.local", 9101, false}},
        {"raw://printer.local/queue?x=1", RawTCPAddress{"printer.local", 9100, false}},
        {"[fe80::1]", RawTCPAddress{"fe80::1", 9100, true}},
        {"[::1]:9102", RawTCPAddress{"::1", 9102, true}},
        {"socket://[2001:db8::7]:65535", RawTCPAddress{"2001:db8::7", 65535, true}},
        {"host:1", RawTCPAddress{"host", 1, false}},
        // What would otherwise reach another host or port.
        {"fe80::1", std::nullopt},            // IPv6 without brackets: not "fe80" port 0
        {"2001:db8::1:9100", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:+9100", std::nullopt},
        {"host:-1", std::nullopt},
        {"host:91a0", std::nullopt},
        {"host:", std::nullopt},
        {"host:9100:9101", std::nullopt},
        {":9100", std::nullopt},
        {"[::1", std::nullopt},
        {"[::1]x", std::nullopt},
        {"[]:9100", std::nullopt},
        {"[printer]", std::nullopt},
        {"ho st", std::nullopt},
        {"user@host", std::nullopt},
        // Nothing this sender can reach.
        {"", std::nullopt, RawTCPAddressError::notHere},
        {":", std::nullopt, RawTCPAddressError::notHere},
        {"socket://", std::nullopt, RawTCPAddressError::notHere},
        {"bonjour://Shop?uuid=1", std::nullopt, RawTCPAddressError::notHere},
        {"bonjourhost:9100", std::nullopt, RawTCPAddressError::notHere},
    };
    for (const auto& c : cases) {
        const auto parsed = parseRawTCPAddress(c.typed);
        if (c.address) {
            ASSERT_TRUE(parsed) << c.typed;
            EXPECT_EQ(*parsed, *c.address) << c.typed;
        } else {
            ASSERT_FALSE(parsed) << c.typed;
            EXPECT_EQ(parsed.error(), c.error) << c.typed;
        }
    }
}

TEST(RawTCPSender, TheBytesArriveWholeAtTheNamedPort) {
    const auto bytes = payload(3 * 1024 * 1024 + 17);
    for (const std::string prefix : {"", "socket://"}) {
        LoopbackPrinter printer(LoopbackPrinter::Mode::capture);
        EXPECT_EQ(sendTestLabel(bytes, prefix + "127.0.0.1:" + std::to_string(printer.port())), std::nullopt);
        EXPECT_EQ(printer.received(), bytes) << prefix;
        EXPECT_EQ(printer.connections(), 1);
    }
    LoopbackPrinter v6(LoopbackPrinter::Mode::capture, true);
    if (v6.port() != 0) {
        EXPECT_EQ(sendTestLabel(payload(100), "[::1]:" + std::to_string(v6.port())), std::nullopt);
        EXPECT_EQ(v6.received(), payload(100));
    }
}

TEST(RawTCPSender, RefusalsAndErrors) {
    EXPECT_EQ(sendTestLabel(payload(10), "bonjour://Shop Printer?uuid=0F3A"), refusal);
    EXPECT_EQ(sendTestLabel(payload(10), "  "), notFound); // a blank is no host
    EXPECT_EQ(sendTestLabel(payload(10), ""), refusal);
    EXPECT_EQ(sendTestLabel(payload(10), "127.0.0.1:70000"), notFound);
    EXPECT_EQ(sendTestLabel(payload(10), "no-such-printer.invalid:9100"), notFound);

    // A port where nobody listens (bound, so no one else takes it meanwhile)
    // refuses the connection.
    brevanto::test::LoopbackPort bound;
    ASSERT_TRUE(bound.bound());
    EXPECT_EQ(sendTestLabel(payload(10), bound.address()),
              "The printer refused the connection. Check the address and port.");
}

TEST(RawTCPSender, APrinterThatClosesEarlyIsAFailedSendNotASignal) {
    LoopbackPrinter printer(LoopbackPrinter::Mode::closeAtOnce);
    // Far more than the socket buffers hold, so the writes meet the reset.
    EXPECT_EQ(sendTestLabel(payload(32 * 1024 * 1024), "127.0.0.1:" + std::to_string(printer.port())),
              "The printer closed the connection before the whole label was sent.");
    // Still here: SIGPIPE never reached the process.
}

TEST(RawTCPSender, APrinterThatStopsReadingTimesOut) {
    LoopbackPrinter printer(LoopbackPrinter::Mode::neverRead);
    EXPECT_EQ(sendTestLabel(payload(64 * 1024 * 1024), "127.0.0.1:" + std::to_string(printer.port()), 300ms),
              "The printer stopped taking data.");
}
