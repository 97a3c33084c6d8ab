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

} // namespace

std::string USBPrinter::uri() const {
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
    return "Unknown USB printer error.";
}

} // namespace brevanto::printing
