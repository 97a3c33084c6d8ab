#include "BrevantoPrintUtility/model/PrinterModelUtilities.h"

#include <QList>

#include "BrevantoPrinting/transport/USBPrinterTransport.h"
#include "platform/text/Transliteration.h"

namespace brevanto::utility {

namespace {
constexpr std::string_view fallbackQueueName = "BrevantoPrinter";

bool allowedInQueueName(char32_t c) {
    return c == U'-' || c == U'_' || c == U'.' || text::isAlphanumeric(c);
}
} // namespace

QString sanitisedQueueName(const QString& name) {
    const QString source = name.isEmpty() ? QString::fromLatin1(fallbackQueueName) : name;
    QString out;
    out.reserve(source.size());
    // toUcs4 turns an unpaired surrogate into U+FFFD, which is no letter.
    for (char32_t c : source.toUcs4()) {
        if (allowedInQueueName(c)) out.append(QString::fromUcs4(&c, 1));
        else out.append(QLatin1Char('_'));
    }
    return out.isEmpty() ? QString::fromLatin1(fallbackQueueName) : out;
}

std::string sanitisedQueueName(std::string_view name) {
    return sanitisedQueueName(QString::fromUtf8(name.data(), qsizetype(name.size()))).toStdString();
}

std::string deviceURISerial(std::string_view deviceURI) {
    return printing::USBPrinterTransport::parseDeviceURI(deviceURI).serial.value_or(std::string());
}

QString deviceURISerial(const QString& deviceURI) {
    return QString::fromStdString(deviceURISerial(std::string_view(deviceURI.toStdString())));
}

} // namespace brevanto::utility
