/*
 * send() picks a transport by the connection type and passes the bytes on unchanged; a failure
 * comes back as one of the alternatives of Error. Two visitors turn that Error into text:
 * description() goes by kind, then by status, errno or detail, to a translated sentence, while
 * technicalDescription() keeps the transport's own words. The sentences partly depend on matching
 * the beginning of the transport's detail text, so a change of wording there falls through to a
 * more general sentence here.
 */
#include "BrevantoPrintUtility/services/devices/DirectSender.h"

#include <cerrno>
#include <cstring>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrinting/generators/DymoGenerator.h"
#include "BrevantoPrintUtility/model/UtilityLog.h"
#include "platform/usb/USBBackend.h"

namespace brevanto::utility::DirectSender {

using localisation::Translator;
using printing::USBPrinterError;

// A type not named here is shown under its own identifier, untranslated.
std::string connectionDisplayName(const std::string& connectionType) {
    if (connectionType == "Network") return Translator::tr("Network");
    if (connectionType == "RawToFile") return Translator::tr("Raw to File");
    return connectionType; // "Bonjour", "PDF"
}

namespace {

// The user reads a sentence; the log keeps the system's words.
std::unexpected<Error> failed(Error error, const PrinterDevice& printer) {
    // The log text is built first, because error is moved into the result afterwards.
    utilityLog("[DirectSender] sending to " + printer.connectionType + " " + printer.deviceURI +
               " failed: " + technicalDescription(error));
    return std::unexpected(std::move(error));
}

} // namespace

std::expected<void, Error> send(std::span<const std::uint8_t> data, const PrinterDevice& printer,
                                const Transports& transports) {
    if (printer.connectionType == "USB") {
        // Decided from language and model together, and passed on so that the transport takes the
        // print lock for this job.
        const bool lock = printing::DymoGenerator::isLabelWriter550(printer.language, printer.model);
        // A transport given by the caller is reused; one made here lasts for this send alone.
        auto usb = transports.usb ? transports.usb : std::make_shared<printing::LibUSBPrinterTransport>();
        auto sent = usb->sendDetailed(data, printer.deviceURI, printer.usbMatchByLocation, lock);
        if (!sent) return failed(Error(sent.error()), printer);
        return {};
    }
    if (printer.connectionType == "Bluetooth") {
        // A serial function supplied by the caller replaces the system's port and gets the same
        // path, baud rate and data.
        auto sent = transports.serial ? transports.serial(printer.deviceURI, printer.serialBaud, data)
                                      : printing::SerialComms::send(printer.deviceURI, printer.serialBaud, data);
        if (!sent) return failed(Error(sent.error()), printer);
        return {};
    }
    // No transfer was attempted, so this returns directly without the log line that failed()
    // writes.
    return std::unexpected(Error(SendError{connectionDisplayName(printer.connectionType)}));
}

namespace {

// substr() stops at the end of the text, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Why libusb could not open the device, in its own words (libusb_strerror,
// which the app never switches from English).
std::string openFailure(std::string_view detail) {
    // Compares the beginning alone, so whatever follows the known phrase does not matter. An
    // unknown phrase ends in the general sentence below.
    if (startsWith(detail, "Access denied"))
        return Translator::tr("The USB printer couldn’t be opened: this user isn’t allowed to use it.");
    if (startsWith(detail, "Resource busy"))
        return Translator::tr("The USB printer couldn’t be opened: another program is using it.");
    if (startsWith(detail, "No such device"))
        return Translator::tr("The USB printer couldn’t be opened: it is no longer connected.");
    if (startsWith(detail, "USB access is not available"))
        return Translator::tr("USB printers can’t be reached on this computer just now.");
    return Translator::tr("The USB printer could not be opened.");
}

// A LabelWriter 550 that did not grant its print lock says why; the media
// problems are the user's to mend.
std::string lockRefusal(std::string_view detail) {
    // Has to equal the transport's text byte for byte, including the curly apostrophe and the long
    // dash.
    constexpr std::string_view cannotPrint = "can’t print — ";
    // A detail without this beginning names no printer problem and is told as a busy printer.
    if (!startsWith(detail, cannotPrint)) return Translator::tr("The printer stayed busy and didn’t take the job.");
    // "can’t print — the label bay is open" leaves "the label bay is open", which the first row of
    // the table turns into its sentence.
    const std::string_view reason = detail.substr(cannotPrint.size());
    const std::pair<std::string_view, std::string_view> media[] = {
        {"the label bay is open", "The printer can’t print: its label bay is open."},
        {"no labels are loaded", "The printer can’t print: no labels are loaded."},
        {"the labels are not inserted properly", "The printer can’t print: the labels aren’t inserted properly."},
        {"the label roll is empty", "The printer can’t print: the label roll is empty."},
        {"the labels are jammed", "The printer can’t print: the labels are jammed."},
        {"the labels aren’t authentic", "The printer can’t print: it takes only DYMO labels with a valid NFC tag."},
    };
    for (const auto& [said, shown] : media)
        if (startsWith(reason, said)) return Translator::tr(shown);
    // The printer gave a reason the table doesn't list.
    return Translator::tr("The printer can’t print just now.");
}

std::string writeFailure(const printing::USBTransportError& e) {
    namespace status = usb::TransferStatus;
    switch (e.status) {
    // A write failure whose transfer status is ok did not come from a transfer; it is taken as a
    // refused print lock, and the detail tells why.
    case status::ok: return lockRefusal(e.detail);
    case status::timeout: return Translator::tr("The USB printer stopped taking data.");
    case status::noDevice: return Translator::tr("The USB printer was disconnected while the data was sent.");
    case status::stall: return Translator::tr("The USB printer refused the data.");
    default: return Translator::tr("Sending to the USB printer failed.");
    }
}

std::string serialFailure(const printing::SerialComms::SerialError& e) {
    using Kind = printing::SerialComms::SerialError::Kind;
    // The kind says which step failed, and errno then narrows it down. The detail fills the %@ of
    // the sentences about opening the port.
    switch (e.kind) {
    case Kind::open:
        switch (e.error) {
        // Either the path is missing or there is no device behind it; the remedy for the user is
        // the same.
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return Translator::tr("The serial port %@ doesn’t exist. Check that the printer is paired and connected.",
                                  e.detail);
        case EACCES:
        case EPERM: return Translator::tr("The serial port %@ can’t be opened: this user isn’t allowed to use it.", e.detail);
        case EBUSY: return Translator::tr("The serial port %@ is in use by another program.", e.detail);
        default: return Translator::tr("Couldn't open serial port %@.", e.detail);
        }
    // One sentence for any setup error; the errno still reaches the log through
    // technicalDescription().
    case Kind::config: return Translator::tr("The serial port couldn’t be set up.");
    case Kind::write:
        // These codes mean that the device went away during the write, as opposed to a port that
        // is there but failed.
        if (e.error == EIO || e.error == ENODEV || e.error == ENXIO)
            return Translator::tr("The connection to the serial port broke off while the data was sent.");
        return Translator::tr("Couldn’t write to the serial port.");
    }
    // Catches a kind that none of the cases names, so that the function returns text on that path
    // too.
    return Translator::tr("Couldn’t write to the serial port.");
}

} // namespace

std::string description(const Error& error) {
    // std::visit needs a call operator for each alternative: a new kind of error added to Error
    // has to be handled here and in technicalDescription(), or the code won't compile.
    struct Describe {
        std::string operator()(const SendError& e) const {
            return Translator::tr("Sending commands isn't supported for a %@ connection.", e.connectionName);
        }
        std::string operator()(const printing::USBTransportError& e) const {
            switch (e.kind) {
            case USBPrinterError::deviceNotFound:
                return Translator::tr("The USB printer was not found. Check that it is connected and switched on.");
            // Opening and writing fail for several reasons that the user can act on, so these two
            // kinds are split further by detail or status.
            case USBPrinterError::openDeviceFailed: return openFailure(e.detail);
            case USBPrinterError::openInterfaceFailed:
                return Translator::tr("The printer interface of the USB device could not be opened.");
            case USBPrinterError::pipeFailed:
                return Translator::tr("The data connection to the USB printer could not be opened.");
            case USBPrinterError::writeFailed: return writeFailure(e);
            case USBPrinterError::noPrinterInterface: return Translator::tr("The USB device has no printer interface.");
            case USBPrinterError::noBulkOutEndpoint:
                return Translator::tr("The USB printer offers no way to send it data (no bulk OUT endpoint).");
            }
            // Reached for a kind without a case above.
            return Translator::tr("Sending to the USB printer failed.");
        }
        std::string operator()(const printing::SerialComms::SerialError& e) const { return serialFailure(e); }
    };
    return std::visit(Describe{}, error);
}

std::string technicalDescription(const Error& error) {
    struct Describe {
        std::string operator()(const SendError& e) const { return "no direct sends for a " + e.connectionName + " connection"; }
        std::string operator()(const printing::USBTransportError& e) const { return e.description(); }
        std::string operator()(const printing::SerialComms::SerialError& e) const {
            // An errno of 0 means that no system error was recorded, and strerror(0) would add a
            // misleading word of success. With EACCES the text ends in something like "(Permission
            // denied)".
            return e.error != 0 ? e.description() + " (" + std::strerror(e.error) + ")" : e.description();
        }
    };
    return std::visit(Describe{}, error);
}

} // namespace brevanto::utility::DirectSender
