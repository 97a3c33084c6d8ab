/*
 * Picks the sending route by the device's connection type and turns either route's result into one
 * status text.
 */
#include "BrevantoPrintUtility/setup/TestLabelDelivery.h"

#include "BrevantoLocalisation/Translator.h"

namespace brevanto::utility {

std::string deliverTestLabel(std::span<const std::uint8_t> bytes, const PrinterDevice& device,
                             const DirectSender::Transports& transports, std::chrono::milliseconds timeout) {
    using localisation::Translator;
    if (device.connectionType == "Bonjour" || device.connectionType == "Network") {
        // A returned message means failure, none means sent; the timeout applies to this route and
        // transports to the other.
        if (auto message = sendTestLabel(bytes, device.deviceURI, timeout)) return *message;
        return Translator::tr("Sent.");
    }
    const auto sent = DirectSender::send(bytes, device, transports);
    if (!sent) return DirectSender::description(sent.error());
    return Translator::tr("Sent.");
}

} // namespace brevanto::utility
