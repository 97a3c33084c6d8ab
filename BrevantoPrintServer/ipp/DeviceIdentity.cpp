/*
 * Works out who is at the other end of a connection and decides whether that sender passes the
 * device test. DeviceIdentity::make takes the peer address, asks lookUpMAC for its hardware
 * address and adds the names the request carries. lookUpMAC reads the kernel's ARP table or runs
 * the arp tool, and both ways end in macFromARPOutput, so a found address has one form.
 * passesDeviceTest rests on the address and the MAC; the names are the client's own claims and do
 * not enter into it.
 */
#include "BrevantoPrintServer/ipp/DeviceIdentity.h"

#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/files/Files.h"
#include "platform/process/Process.h"
#include "platform/text/Unicode.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <regex>

namespace brevanto::ipp {
namespace {

// Changes ASCII letters only, whatever the locale, which is enough for hex digits and address
// text.
std::string lowercased(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Lower-cased, scope ("%en0") removed.
std::string withoutScope(std::string_view ip) {
    std::string s = lowercased(ip);
    if (auto pct = s.find('%'); pct != std::string::npos) s.erase(pct);
    return s;
}

bool isDottedIPv4(std::string_view ip) {
    // inet_pton needs a NUL-terminated string, which a string_view does not promise, hence the
    // copy.
    in_addr a{};
    return ::inet_pton(AF_INET, std::string(ip).c_str(), &a) == 1;
}

// The ARP tool's limit: a hung lookup must not hold the connection's event
// loop for long.
constexpr auto kARPToolLimit = std::chrono::seconds(2);

} // namespace

std::optional<std::string> attributeText(const IPPAttributes& attributes, std::string_view name) {
    for (const auto& a : attributes) {
        // The first attribute with the name decides: if its value is blank or not UTF-8, the
        // search ends there and a later one of the same name is not tried.
        if (a.name != name) continue;
        if (!isValidUTF8(a.value)) return std::nullopt;
        std::string_view s = a.value;
        auto trim = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0'; };
        while (!s.empty() && trim(s.front())) s.remove_prefix(1);
        while (!s.empty() && trim(s.back())) s.remove_suffix(1);
        if (s.empty()) return std::nullopt;
        return std::string(s);
    }
    return std::nullopt;
}

DeviceIdentity DeviceIdentity::make(const std::optional<std::string>& peerIP, const IPPAttributes& attributes) {
    DeviceIdentity id;
    id.ip = peerIP;
    if (peerIP) id.mac = lookUpMAC(*peerIP);
    id.userName = attributeText(attributes, "requesting-user-name");
    id.originatingHost = attributeText(attributes, "job-originating-host");
    // The longer name is also tried when the first was present but blank or not UTF-8, since
    // attributeText gives nullopt for those too.
    if (!id.originatingHost) id.originatingHost = attributeText(attributes, "job-originating-host-name");
    return id;
}

std::string DeviceIdentity::description() const {
    // The user name is the client's to choose: a line feed in it must not
    // forge a log line of its own.
    return text::escapingControlCharacters(mac.value_or("mac:unknown") + " (" + ip.value_or("ip:unknown") +
                                           ", user:" + userName.value_or("-") + ")");
}

std::optional<std::string> macFromARPOutput(std::string_view text) {
    if (!isValidUTF8(text)) return std::nullopt;
    static const std::regex pattern("([0-9a-fA-F]{1,2})(:[0-9a-fA-F]{1,2}){5}");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_search(text.begin(), text.end(), m, pattern)) return std::nullopt;
    const std::string match = m.str(0);
    std::vector<std::string> pieces;
    std::string piece;
    // The added ":" closes the last group, which would otherwise stay behind in piece.
    for (char c : match + ":") {
        if (c == ':') {
            if (!piece.empty()) pieces.push_back(lowercased(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (pieces.size() != 6) return std::nullopt;
    std::string out;
    for (const auto& p : pieces) {
        if (!out.empty()) out += ':';
        // One-digit groups are padded so that equal addresses are equal as text: "0:1B:2:3d:4e:5f"
        // becomes "00:1b:02:3d:4e:5f".
        if (p.size() == 1) out += '0';
        out += p;
    }
    return out;
}

std::optional<std::string> macFromARPTable(std::string_view table, std::string_view ipv4) {
    // "IP address  HW type  Flags  HW address  Mask  Device", one entry a line.
    constexpr unsigned kComplete = 0x2; // ATF_COM: the address is resolved
    std::size_t pos = 0;
    while (pos < table.size()) {
        std::size_t end = table.find('\n', pos);
        if (end == std::string_view::npos) end = table.size();
        std::string_view line = table.substr(pos, end - pos);
        // When the last line has no line feed, end is the table's size, so pos passes it and the
        // loop stops.
        pos = end + 1;
        std::vector<std::string_view> fields;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
            if (j > i) fields.push_back(line.substr(i, j - i));
            i = j;
        }
        // The heading line drops out here as well, as its first word is not the address.
        if (fields.size() < 4 || fields[0] != ipv4) continue;
        unsigned flags = 0;
        try {
            // The flags are hexadecimal text such as "0x2". stoul throws when no number can be
            // read, and the line is then skipped.
            flags = static_cast<unsigned>(std::stoul(std::string(fields[2]), nullptr, 16));
        } catch (...) {
            continue;
        }
        // Only this bit is tested, so 0x6 passes (6 & 2 = 2) and 0x0 does not. An unresolved entry
        // does not end the search, as a later line may hold the same address.
        if (!(flags & kComplete)) continue;
        return macFromARPOutput(fields[3]);
    }
    return std::nullopt;
}

std::optional<std::string> lookUpMAC(std::string_view ip) {
    if (ip.empty() || ip == "127.0.0.1" || ip == "::1") return std::nullopt;
    // Once the table can be read its answer is final, even when it has no entry for the address.
    // The tool below runs for other kinds of address, or when the table cannot be read.
    if (isDottedIPv4(ip)) {
        // The table of this thread's network namespace (the one the
        // connection was accepted in).
        if (auto table = files::readFile("/proc/thread-self/net/arp")) return macFromARPTable(*table, ip);
    }
    process::RunOptions options;
    options.timeLimit = std::chrono::duration_cast<std::chrono::milliseconds>(kARPToolLimit);
    auto result = process::run({"/usr/sbin/arp", "-n", std::string(ip)}, options);
    if (!result) {
        server::serverLog("[DeviceID] arp launch failed:", result.error().message);
        return std::nullopt;
    }
    // A lookup that ran into the limit counts as no MAC, whatever it had printed by then.
    if (result->timedOut) return std::nullopt;
    return macFromARPOutput(result->output);
}

std::set<std::string> localInterfaceAddresses() {
    std::set<std::string> out;
    ifaddrs* list = nullptr;
    // On failure the set is empty, so isOwnAddress then finds no match.
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs also lists interfaces that have no address, with a null pointer here.
        if (!i->ifa_addr) continue;
        const int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        char host[1025];
        const socklen_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        // NI_NUMERICHOST keeps this to formatting the address, with no name lookup.
        if (::getnameinfo(i->ifa_addr, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) continue;
        out.insert(withoutScope(host));
    }
    ::freeifaddrs(list);
    return out;
}

bool isOwnAddress(std::string_view ip, const InterfaceAddresses& ownAddresses) {
    std::string s = withoutScope(ip);
    if (startsWith(s, "::ffff:")) s.erase(0, 7);
    return (ownAddresses ? ownAddresses() : localInterfaceAddresses()).contains(s);
}

bool passesDeviceTest(const std::optional<std::string>& ip, const std::optional<std::string>& mac,
                      const std::vector<model::AllowedDevice>& allowedDevices,
                      const InterfaceAddresses& ownAddresses) {
    if (ip) {
        const std::string a = lowercased(*ip);
        // Loopback is settled first, which spares these senders the listing of the interfaces.
        if (a == "::1" || a == "localhost" || startsWith(a, "127.") || startsWith(a, "::ffff:127.")) return true;
        if (isOwnAddress(a, ownAddresses)) return true;
    }
    // From here the MAC alone counts, so a remote sender whose MAC was not found is refused. A
    // missing peer address leads straight here.
    if (!mac) return false;
    const std::string m = lowercased(*mac);
    for (const auto& device : allowedDevices)
        if (device.enabled && lowercased(device.mac) == m) return true;
    return false;
}

// Gives no address source of its own, so the host's interfaces are listed anew for a peer that is
// not loopback.
bool isAuthorised(const DeviceIdentity& identity, const model::PrinterConfigDocument& document) {
    return passesDeviceTest(identity.ip, identity.mac, document.allowedDevices);
}

} // namespace brevanto::ipp
