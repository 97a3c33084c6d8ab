#pragma once
// Who sent an IPP request, and whether that sender may print: senders on this
// computer always may; other devices only when their MAC address belongs to
// an enabled entry of the configuration's allowed devices.
#include "BrevantoPrintServer/ipp/IPPMessage.h"
#include "shared-model/PrinterConfigDocument.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::ipp {

struct DeviceIdentity {
    std::optional<std::string> ip;              // the peer's address text
    std::optional<std::string> mac;             // normalised: "0a:1b:2c:3d:4e:5f"
    std::optional<std::string> userName;        // requesting-user-name
    std::optional<std::string> originatingHost; // job-originating-host(-name)

    // Looks the MAC address up for `peerIP` and reads the names from the
    // request's attributes.
    static DeviceIdentity make(const std::optional<std::string>& peerIP, const IPPAttributes& attributes);

    // "mac:unknown (192.168.1.20, user:guest)" for a sender without a MAC,
    // control characters written out (text::escapingControlCharacters).
    std::string description() const;

    bool operator==(const DeviceIdentity&) const = default;
};

// The first attribute named `name` as text: UTF-8 only, trimmed of blanks,
// line breaks and NULs; empty or absent gives nullopt.
std::optional<std::string> attributeText(const IPPAttributes& attributes, std::string_view name);

// The first MAC address written in `text` (groups of one or two hex digits
// joined by ":"), normalised; nullopt when there is none.
std::optional<std::string> macFromARPOutput(std::string_view text);

// The MAC address of `ipv4` in a kernel ARP table text (/proc/net/arp form);
// incomplete entries give nullopt.
std::optional<std::string> macFromARPTable(std::string_view table, std::string_view ipv4);

// The peer's MAC address from the system's ARP table. Loopback and the
// empty text are not looked up. IPv4 addresses are read from the kernel's
// table of the calling thread's network namespace; other addresses go to
// "/usr/sbin/arp -n <address>", which is given at most two seconds.
std::optional<std::string> lookUpMAC(std::string_view ip);

// The host's own addresses, lower-cased, without scope; asked anew each call.
std::set<std::string> localInterfaceAddresses();
using InterfaceAddresses = std::function<std::set<std::string>()>;
// `ip` without its scope and "::ffff:" prefix among `ownAddresses` (the
// host's when empty).
bool isOwnAddress(std::string_view ip, const InterfaceAddresses& ownAddresses = {});

// The device test: loopback and this computer's own addresses pass; any
// other sender only through an enabled allowed device with its MAC address
// (letter case ignored, nothing else normalised). An address is never
// compared with the allowed devices.
bool passesDeviceTest(const std::optional<std::string>& ip, const std::optional<std::string>& mac,
                      const std::vector<model::AllowedDevice>& allowedDevices,
                      const InterfaceAddresses& ownAddresses = {});
bool isAuthorised(const DeviceIdentity& identity, const model::PrinterConfigDocument& document);

} // namespace brevanto::ipp
