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

// What the helper takes of a queue name besides its characters: at most
// maxQueueNameLength (so the USB backend queue's "-dev" still fits its 127),
// no leading "-" (a tool would read it as an option), never "." or "..",
// and for the icon named after it no leading "." and no "..".
std::string helperAcceptable(std::string q) {
    if (q.size() > maxQueueNameLength) q.resize(maxQueueNameLength);
    if (!q.empty() && (q.front() == '-' || q.front() == '.')) q.front() = '_';
    // The icon named after the queue may hold no "..": no dot follows a dot
    // and none ends the name.
    for (std::size_t i = 1; i < q.size(); ++i)
        if (q[i] == '.' && (q[i - 1] == '.' || i + 1 == q.size())) q[i] = '_';
    return q;
}

} // namespace

std::string sanitisedQueueName(std::string_view name, std::string_view printerID) {
    if (name.empty()) name = fallbackQueueName;
    if (isASCII(name)) {
        std::string q = replacingDisallowed(name);
        return q.empty() ? std::string(fallbackQueueName) : helperAcceptable(std::move(q));
    }
    const std::string folded = replacingDisallowed(text::asciiTransliteration(name).value_or(""));
    std::string ascii;
    for (char c : folded) ascii += static_cast<unsigned char>(c) < 0x80 ? c : '_';
    const bool anything = std::any_of(ascii.begin(), ascii.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (anything) return helperAcceptable(std::move(ascii));
    if (printerID.empty()) return std::string(fallbackQueueName);
    // An id is the app's own UUID as a rule; one written by hand is made
    // acceptable like a name.
    std::string id = replacingDisallowed(printerID);
    for (char& c : id)
        if (static_cast<unsigned char>(c) >= 0x80) c = '_';
    return helperAcceptable(std::move(id));
}

std::string deviceURISerial(std::string_view deviceURI) {
    return printing::USBPrinterTransport::parseDeviceURI(deviceURI).serial.value_or(std::string());
}

QString deviceURISerial(const QString& deviceURI) {
    return QString::fromStdString(deviceURISerial(std::string_view(deviceURI.toStdString())));
}

} // namespace brevanto::utility
