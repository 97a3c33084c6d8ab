#include "BrevantoPrintUtility/services/devices/DirectSender.h"

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrinting/generators/DymoGenerator.h"

namespace brevanto::utility::DirectSender {

using localisation::Translator;
using printing::USBPrinterError;

std::string connectionDisplayName(const std::string& connectionType) {
    if (connectionType == "Network") return Translator::tr("Network");
    if (connectionType == "RawToFile") return Translator::tr("Raw to File");
    return connectionType; // "Bonjour", "PDF"
}

std::expected<void, Error> send(std::span<const std::uint8_t> data, const PrinterDevice& printer,
                                const Transports& transports) {
    if (printer.connectionType == "USB") {
        const bool lock = printing::DymoGenerator::isLabelWriter550(printer.language, printer.model);
        auto usb = transports.usb ? transports.usb : std::make_shared<printing::LibUSBPrinterTransport>();
        auto sent = usb->sendDetailed(data, printer.deviceURI, printer.usbMatchByLocation, lock);
        if (!sent) return std::unexpected(Error(sent.error()));
        return {};
    }
    if (printer.connectionType == "Bluetooth") {
        auto sent = transports.serial ? transports.serial(printer.deviceURI, printer.serialBaud, data)
                                      : printing::SerialComms::send(printer.deviceURI, printer.serialBaud, data);
        if (!sent) return std::unexpected(Error(sent.error()));
        return {};
    }
    return std::unexpected(Error(SendError{connectionDisplayName(printer.connectionType)}));
}

std::string description(const Error& error) {
    struct Describe {
        std::string operator()(const SendError& e) const {
            return Translator::tr("Sending commands isn't supported for a %@ connection.", e.connectionName);
        }
        std::string operator()(const printing::USBTransportError& e) const {
            switch (e.kind) {
            case USBPrinterError::deviceNotFound: return Translator::tr("USB device not found (%@)", e.detail);
            case USBPrinterError::openDeviceFailed: return Translator::tr("Could not open USB device: %@", e.detail);
            case USBPrinterError::openInterfaceFailed:
                return Translator::tr("Could not open USB interface: %@", e.detail);
            case USBPrinterError::pipeFailed: return Translator::tr("Could not open USB pipe: %@", e.detail);
            case USBPrinterError::writeFailed: return Translator::tr("USB write failed: %@", e.detail);
            case USBPrinterError::noPrinterInterface:
                return Translator::tr("No USB interface with a bulk OUT endpoint found");
            case USBPrinterError::noBulkOutEndpoint:
                return Translator::tr("No bulk OUT endpoint on the printer interface");
            }
            return e.description();
        }
        std::string operator()(const printing::SerialComms::SerialError& e) const {
            using Kind = printing::SerialComms::SerialError::Kind;
            switch (e.kind) {
            case Kind::open: return Translator::tr("Couldn't open serial port %@.", e.detail);
            case Kind::config: return Translator::tr("Couldn't configure the serial port: %@.", e.detail);
            case Kind::write: return Translator::tr("Couldn't write to the serial port: %@.", e.detail);
            }
            return e.description();
        }
    };
    return std::visit(Describe{}, error);
}

} // namespace brevanto::utility::DirectSender
