#include "BrevantoPrintUtility/model/PrinterModelUtilities.h"

#include <algorithm>

#include "BrevantoPrinting/transport/USBPrinterTransport.h"
#include "platform/text/Transliteration.h"
#include "platform/text/Unicode.h"

namespace brevanto::utility {

namespace {

constexpr std::string_view fallbackQueueName = "BrevantoPrinter";

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Letters, marks and digits of any script, "-", "_" and "." stay; every
// other scalar becomes "_" (bytes that are not UTF-8 too).
std::string replacingDisallowed(std::string_view name) {
    std::string out;
    auto scalars = text::unicodeScalars(name);
    if (!scalars) scalars = text::unicodeScalars(text::validUTF8(name));
    for (char32_t c : scalars.value_or(std::u32string())) {
        if (text::isAlphanumeric(c) || c == U'-' || c == U'_' || c == U'.') appendUTF8(out, c);
        else out += '_';
    }
    return out;
}

bool isASCII(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string sanitisedQueueName(std::string_view name, std::string_view printerID) {
    if (name.empty()) name = fallbackQueueName;
    if (isASCII(name)) {
        std::string q = replacingDisallowed(name);
        return q.empty() ? std::string(fallbackQueueName) : q;
    }
    const std::string folded = replacingDisallowed(text::asciiTransliteration(name).value_or(""));
    std::string ascii;
    for (char c : folded) ascii += static_cast<unsigned char>(c) < 0x80 ? c : '_';
    if (ascii.size() > 127) ascii.resize(127);
    const bool anything = std::any_of(ascii.begin(), ascii.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (anything) return ascii;
    return printerID.empty() ? std::string(fallbackQueueName) : std::string(printerID);
}

std::string deviceURISerial(std::string_view deviceURI) {
    return printing::USBPrinterTransport::parseDeviceURI(deviceURI).serial.value_or(std::string());
}

QString deviceURISerial(const QString& deviceURI) {
    return QString::fromStdString(deviceURISerial(std::string_view(deviceURI.toStdString())));
}

} // namespace brevanto::utility
