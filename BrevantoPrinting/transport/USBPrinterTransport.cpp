/*
 * Writes and reads the URI that names a USB printer and puts transport failures into words. uri
 * percent-encodes product and serial, each with its own character set; parseDeviceURI decodes the
 * serial again, so it comes back unchanged, and reads the location as a number. The product is
 * never read back. An absent serial is written as an empty item and returns as an empty string,
 * not as none.
 */
#include "BrevantoPrinting/transport/USBPrinterTransport.h"

#include "platform/text/Numbers.h"

namespace brevanto::printing {

namespace {

bool isAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The URL host character set: letters, digits and "!$&'()*+,-.:;=[]_~".
bool hostAllowed(unsigned char c) { return isAlnum(c) || std::string_view("!$&'()*+,-.:;=[]_~").find(static_cast<char>(c)) != std::string_view::npos; }

// The URL query character set without "&", "=" and "+": a serial number that
// holds them must still read back as one value of the "serial" item.
bool queryValueAllowed(unsigned char c) { return isAlnum(c) || std::string_view("!$'()*,-./:;?@_~").find(static_cast<char>(c)) != std::string_view::npos; }

// Works byte by byte, so a UTF-8 character becomes several escapes. The loop variable must stay
// unsigned: a negative char would give a negative index into hex. A space, 0x20, becomes "%20".
std::string percentEncoded(std::string_view s, bool (*allowed)(unsigned char)) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (allowed(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

// The -1 for anything but a hex digit is what percentDecoded tests for.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Characters that can stand in a URL as they are (RFC 3986 unreserved,
// reserved and the percent sign).
bool urlCharacter(unsigned char c) {
    return isAlnum(c) || std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
}

// Gives none for a cut or malformed escape. A plus sign stays a plus sign and is not read as a
// space.
std::optional<std::string> percentDecoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        // Both digits must exist: "%4" has size 2 and fails at i = 0, "%41" has size 3 and passes.
        if (i + 2 >= s.size()) return std::nullopt;
        const int high = hexValue(s[i + 1]), low = hexValue(s[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high << 4 | low));
        i += 2;
    }
    return out;
}

// Digits only, an optional leading plus sign, at most 4294967295.
std::optional<std::uint32_t> parseUInt32(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    // 64 bits leave room for one step past the limit: 429496729 followed by 6 gives 4294967296,
    // which is seen and refused instead of wrapping to 0.
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

USBPrinterTransport::DeviceAddress USBPrinterTransport::parseDeviceURI(std::string_view uri) {
    DeviceAddress address;
    // One character that cannot stand in a URL, such as a space, voids the whole text.
    for (unsigned char c : uri)
        if (!urlCharacter(c)) return address;
    const std::size_t question = uri.find('?');
    if (question == std::string_view::npos) return address;
    std::string_view query = uri.substr(question + 1);
    // Without a fragment find gives npos and substr keeps everything.
    query = query.substr(0, query.find('#'));
    bool locationSeen = false, serialSeen = false;
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        const std::size_t eq = item.find('=');
        const auto name = percentDecoded(item.substr(0, eq));
        // An item without "=" has a name and no value.
        std::optional<std::string> value;
        if (eq != std::string_view::npos) value = percentDecoded(item.substr(eq + 1));
        // A bad escape in any item drops the values already read too, so a half-read address never
        // selects a device.
        if (!name || (eq != std::string_view::npos && !value)) return {};
        if (*name == "location" && !locationSeen) {
            // Set before the value is looked at: "location=abc&location=5" yields no location,
            // because the first item counts even when it is unusable.
            locationSeen = true;
            if (value && !value->empty()) address.location = parseUInt32(*value);
        } else if (*name == "serial" && !serialSeen) {
            serialSeen = true;
            // "serial" without "=" stores none, while "serial=" stores an empty string.
            address.serial = value;
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return address;
}

std::string USBTransportError::description() const {
    switch (kind) {
    case USBPrinterError::deviceNotFound: return "USB device not found (" + detail + ")";
    case USBPrinterError::openDeviceFailed: return "Could not open USB device: " + detail;
    case USBPrinterError::openInterfaceFailed: return "Could not open USB interface: " + detail;
    case USBPrinterError::pipeFailed: return "Could not open bulk OUT pipe: " + detail;
    case USBPrinterError::writeFailed: return "USB write failed: " + detail;
    case USBPrinterError::noBulkOutEndpoint: return "No bulk OUT endpoint on the printer interface";
    case USBPrinterError::noPrinterInterface: break;
    }
    // Qualified because the member function of the same name hides the free one.
    return std::string(brevanto::printing::description(kind));
}

USBPrinterTransport::Result USBPrinterTransport::sendWithResult(std::span<const std::uint8_t> bytes,
                                                                std::string_view deviceURI, bool matchByLocation,
                                                                bool dymoLock) {
    // Goes through the virtual send, which carries just the error kind, so the message is the
    // general sentence. An implementation with more detail has to override this method.
    auto written = send(bytes, deviceURI, matchByLocation, dymoLock);
    if (!written) return {false, std::string(brevanto::printing::description(written.error()))};
    return {true, "Wrote " + numbers::toString(*written) + " bytes to USB printer."};
}

std::string USBPrinter::uri() const {
    // The serial's set escapes "&", "=" and "+", which the host's set lets through: "A&B" becomes
    // "A%26B" and stays one query value.
    return "usb://" + percentEncoded(product ? *product : "USB Printer", hostAllowed) + "?serial=" +
           percentEncoded(serialNumber ? *serialNumber : "", queryValueAllowed) +
           "&location=" + numbers::toString(static_cast<std::uint64_t>(locationID));
}

std::string_view description(USBPrinterError error) {
    switch (error) {
    case USBPrinterError::deviceNotFound: return "The USB printer was not found. Check that it is connected and switched on.";
    case USBPrinterError::openDeviceFailed: return "The USB printer could not be opened.";
    case USBPrinterError::openInterfaceFailed: return "The printer interface of the USB device could not be opened.";
    case USBPrinterError::pipeFailed: return "The data connection to the USB printer could not be opened.";
    case USBPrinterError::writeFailed: return "Sending the job to the USB printer failed.";
    case USBPrinterError::noPrinterInterface: return "The USB device has no printer interface.";
    case USBPrinterError::noBulkOutEndpoint: return "The USB printer offers no way to send it data (no bulk OUT endpoint).";
    }
    // Reached only by a value outside the enumeration.
    return "Unknown USB printer error.";
}

} // namespace brevanto::printing
