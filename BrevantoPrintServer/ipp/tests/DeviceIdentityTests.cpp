/*
 * Checks how a sender is identified and whether it may print. The identity combines the sender's
 * IP address, the texts of its request attributes and a MAC address parsed from ARP output or the
 * kernel's table; approval then rests on the address being the machine's own or on an enabled
 * entry among the allowed devices. Parsing and rules are fed fixed texts and lists, while the
 * loopback and own-address tests ask the real machine, so their outcome can depend on its network.
 */
#include "BrevantoPrintServer/ipp/DeviceIdentity.h"

#include <gtest/gtest.h>

using namespace brevanto;
using namespace brevanto::ipp;

namespace {

model::AllowedDevice device(const std::string& mac, bool enabled) {
    model::AllowedDevice d;
    d.mac = mac;
    d.enabled = enabled;
    return d;
}

// Fills the fields directly instead of calling make, so a rule can be tested with any pair of
// address and MAC and without a lookup on the network.
DeviceIdentity from(std::optional<std::string> ip, std::optional<std::string> mac) {
    DeviceIdentity id;
    id.ip = std::move(ip);
    id.mac = std::move(mac);
    return id;
}

} // namespace

TEST(DeviceIdentity, DescriptionAndAttributeTexts) {
    DeviceIdentity a = DeviceIdentity::make(std::nullopt, {{"requesting-user-name", "guest"}});
    // Set after make on purpose: description() is put together from the current fields. Each
    // missing part has its own placeholder: mac:unknown, ip:unknown and, for the user, a dash.
    a.ip = "192.168.1.20";
    EXPECT_EQ(a.description(), "mac:unknown (192.168.1.20, user:guest)");

    // A name made only of white space counts as no name at all.
    DeviceIdentity b = DeviceIdentity::make(std::nullopt, {{"requesting-user-name", " \t\n "}});
    EXPECT_EQ(b.userName, std::nullopt);
    EXPECT_EQ(b.description(), "mac:unknown (ip:unknown, user:-)");

    b.mac = "0a:1b:2c:3d:4e:5f";
    b.ip = "10.0.0.9";
    EXPECT_EQ(b.description(), "0a:1b:2c:3d:4e:5f (10.0.0.9, user:-)");

    // Only the first attribute counts, even when it is empty.
    const IPPAttributes twice{{"requesting-user-name", "alice"}, {"requesting-user-name", "bob"}};
    EXPECT_EQ(attributeText(twice, "requesting-user-name"), "alice");
    const IPPAttributes emptyFirst{{"requesting-user-name", ""}, {"requesting-user-name", "bob"}};
    EXPECT_EQ(attributeText(emptyFirst, "requesting-user-name"), std::nullopt);
    // The explicit length keeps the NUL bytes, which would otherwise end the string at once; the
    // eleventh byte is the literal's own terminator. NULs are trimmed from both ends along with
    // the white space.
    EXPECT_EQ(attributeText({{"requesting-user-name", std::string("\0 carol\0\r\n", 11)}}, "requesting-user-name"),
              "carol");
    // C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one, so the whole text is dropped
    // instead of being repaired.
    EXPECT_EQ(attributeText({{"requesting-user-name", "\xC3\x28"}}, "requesting-user-name"), std::nullopt);

    // job-originating-host wins over job-originating-host-name, but only when something is left
    // after trimming; a blank value falls back to the name.
    DeviceIdentity hosts = DeviceIdentity::make(
        std::nullopt, {{"job-originating-host-name", "laptop.local"}, {"job-originating-host", "  "}});
    EXPECT_EQ(hosts.originatingHost, "laptop.local");
    DeviceIdentity host = DeviceIdentity::make(
        std::nullopt, {{"job-originating-host-name", "laptop.local"}, {"job-originating-host", "10.1.1.1"}});
    EXPECT_EQ(host.originatingHost, "10.1.1.1");
}

// The parser finds a MAC address in the output of different arp tools and brings it to one form:
// lower case, two digits a group, so 0:1b:2c:3:4e:5f becomes 00:1b:2c:03:4e:5f. Five groups are
// not enough, and a text that is not valid UTF-8 is refused whole, even with a complete address in
// it.
TEST(DeviceIdentity, ARPOutputParsing) {
    struct Case {
        const char* output;
        std::optional<std::string> mac;
    };
    const Case cases[] = {
        {"Address                  HWtype  HWaddress           Flags Mask            Iface\n"
         "192.168.1.5              ether   0A:1B:2C:3D:4E:5F   C                     eth0\n",
         "0a:1b:2c:3d:4e:5f"},
        {"? (192.168.1.5) at a:b:c:d:e:f on en0 ifscope [ethernet]\n", "0a:0b:0c:0d:0e:0f"},
        {"? (192.168.1.5) at 0:1b:2c:3:4e:5f on en0\n", "00:1b:2c:03:4e:5f"},
        {"Address HWtype HWaddress Flags Mask Iface\n192.168.1.5 (incomplete) eth0\n", std::nullopt},
        {"192.168.1.5 (192.168.1.5) -- no entry\n", std::nullopt},
        {"aa:bb:cc:dd:ee", std::nullopt},
        {"", std::nullopt},
        {"\xFF\xFE aa:bb:cc:dd:ee:ff", std::nullopt}, // not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(macFromARPOutput(c.output), c.mac) << c.output;
}

TEST(DeviceIdentity, KernelARPTable) {
    const std::string table =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.50     0x1         0x2         aa:bb:cc:dd:ee:01     *        eth0\n"
        "192.168.1.5      0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "192.168.1.6      0x1         0x6         AA:BB:CC:DD:EE:06     *        eth0\n";
    EXPECT_EQ(macFromARPTable(table, "192.168.1.50"), "aa:bb:cc:dd:ee:01");
    EXPECT_EQ(macFromARPTable(table, "192.168.1.5"), std::nullopt); // incomplete
    // Flags 0x6 contain the bit 0x2 of the first row, so the flags cannot simply be compared with
    // 0x2.
    EXPECT_EQ(macFromARPTable(table, "192.168.1.6"), "aa:bb:cc:dd:ee:06");
    EXPECT_EQ(macFromARPTable(table, "192.168.1.7"), std::nullopt);
    EXPECT_EQ(macFromARPTable("", "192.168.1.7"), std::nullopt);
}

// These addresses yield no MAC, and neither does an identity made from one. Approval of local
// senders therefore has to work from the address alone, as the next test checks.
TEST(DeviceIdentity, LoopbackIsNeverLookedUp) {
    EXPECT_EQ(lookUpMAC("127.0.0.1"), std::nullopt);
    EXPECT_EQ(lookUpMAC("::1"), std::nullopt);
    EXPECT_EQ(lookUpMAC(""), std::nullopt);
    EXPECT_EQ(DeviceIdentity::make(std::string("127.0.0.1"), {}).mac, std::nullopt);
    // The mapped form goes to the ARP tool, which knows no entry for it.
    EXPECT_EQ(lookUpMAC("::ffff:127.0.0.1"), std::nullopt);
}

TEST(DeviceIdentity, ApprovalRule) {
    model::PrinterConfigDocument doc;
    // One enabled entry in capitals and one disabled entry: the first shows that case is ignored,
    // the second that being listed is not enough.
    doc.allowedDevices = {device("0A:1B:2C:3D:4E:5F", true), device("aa:aa:aa:aa:aa:aa", false)};

    for (const char* local : {"127.0.0.1", "127.9.8.7", "::1", "localhost", "::ffff:127.0.0.1", "::FFFF:127.0.0.2"})
        EXPECT_TRUE(isAuthorised(from(local, std::nullopt), doc)) << local;

    // Remote senders: only through an enabled entry, compared without case.
    EXPECT_TRUE(isAuthorised(from("198.51.100.7", "0a:1b:2c:3d:4e:5f"), doc));
    // An unknown address does no harm when the MAC matches an enabled entry.
    EXPECT_TRUE(isAuthorised(from(std::nullopt, "0A:1B:2C:3D:4E:5F"), doc));
    EXPECT_FALSE(isAuthorised(from("198.51.100.7", "aa:aa:aa:aa:aa:aa"), doc));
    EXPECT_FALSE(isAuthorised(from("198.51.100.7", "0a:1b:2c:3d:4e:60"), doc));
    EXPECT_FALSE(isAuthorised(from("198.51.100.7", std::nullopt), doc));
    // Knowing nothing about the sender means refusal.
    EXPECT_FALSE(isAuthorised(from(std::nullopt, std::nullopt), doc));
}

TEST(DeviceIdentity, DeviceTestAgainstTheHostsAddressesAndTheAllowedDevices) {
    // The host's addresses come from a callback, so this list replaces the real interfaces and the
    // results are the same on any machine.
    const InterfaceAddresses host = [] {
        return std::set<std::string>{"fe80::1c2d:3e4f:5a6b:7c8d", "192.168.1.20"};
    };
    const std::vector<model::AllowedDevice> allowed = {device("aa:bb:cc:dd:ee:ff", true),
                                                       device("11-22-33-44-55-66", true),
                                                       device("0a:0b:0c:0d:0e:0f", false)};
    using Text = std::optional<std::string>;
    const struct {
        Text ip, mac;
        bool passes;
    } cases[] = {
        {"127.0.0.1", {}, true},
        {"::1", {}, true},
        {"LOCALHOST", {}, true},
        {"::FFFF:127.0.0.1", {}, true},
        {"fe80::1c2d:3e4f:5a6b:7c8d%en0", {}, true}, // the zone is not part of the address
        {"FE80::1C2D:3E4F:5A6B:7C8D", {}, true},
        {"::ffff:192.168.1.20", {}, true},
        {"192.168.1.20%eth0", {}, true},
        {"fe80::1c2d:3e4f:5a6b:7c8e%en0", {}, false},
        {"::ffff:192.168.1.21", {}, false},
        {"192.168.1.21", "AA:BB:CC:DD:EE:FF", true}, // letter case ignored
        {{}, "aa:bb:cc:dd:ee:ff", true},
        {"192.168.1.21", "aa-bb-cc-dd-ee-ff", false}, // separators are compared as written
        {"192.168.1.21", "11-22-33-44-55-66", true},
        {"192.168.1.21", "0A:0B:0C:0D:0E:0F", false}, // a disabled device lets nothing through
        {"192.168.1.21", {}, false},
        {"aa:bb:cc:dd:ee:ff", {}, false}, // an address is never compared with the devices
        {{}, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passesDeviceTest(c.ip, c.mac, allowed, host), c.passes)
            << c.ip.value_or("(no ip)") << " " << c.mac.value_or("(no mac)");
    // Without interfaces only loopback passes by its address.
    const InterfaceAddresses none = [] { return std::set<std::string>{}; };
    // The same address passed above in its zoned and mapped forms, so only the empty interface
    // list can refuse it here.
    EXPECT_FALSE(passesDeviceTest(std::string("192.168.1.20"), std::nullopt, allowed, none));
    EXPECT_TRUE(passesDeviceTest(std::string("127.1.2.3"), std::nullopt, {}, none));
}

TEST(DeviceIdentity, OwnAddressesAreApproved) {
    const auto own = localInterfaceAddresses();
    EXPECT_TRUE(own.contains("127.0.0.1"));
    std::optional<std::string> other;
    // Takes an IPv4 address outside loopback; a colon marks IPv6. When several qualify the last
    // one stays, and any of them serves.
    for (const auto& a : own)
        if (a.rfind("127.", 0) != 0 && a != "::1" && a.find(':') == std::string::npos) other = a;
    // A machine with loopback only cannot exercise the rest, so the test is skipped there rather
    // than failed.
    if (!other) GTEST_SKIP() << "this machine has no IPv4 address besides loopback";
    // With no allowed devices, approval below can come only from the address.
    model::PrinterConfigDocument empty;
    EXPECT_TRUE(isOwnAddress(*other));
    EXPECT_TRUE(isOwnAddress("::ffff:" + *other));
    EXPECT_TRUE(isAuthorised(from(*other, std::nullopt), empty));
    EXPECT_TRUE(isAuthorised(from("::ffff:" + *other, std::nullopt), empty));
    EXPECT_FALSE(isOwnAddress("198.51.100.254"));
}
