#include "BrevantoPrinting/core/BrevantoPrintingLog.h"
#include "BrevantoPrinting/generators/DymoGenerator.h"
#include "BrevantoPrinting/transport/LibUSBPrinterTransport.h"
#include "platform/text/Numbers.h"

namespace brevanto::printing {

// A LabelWriter 550 takes a job over USB only after granting its print lock
// in answer to a status request. A busy printer is asked again each second
// until 30 s have passed; a media problem ends the exchange at once, since
// waiting will not load labels. No release is sent: the job follows at once
// on the same pipe.
std::expected<void, USBTransportError> LibUSBPrinterTransport::acquireDymoPrintLock(USBPipe out, USBPipe in,
                                                                                    int maxPacketSize) {
    const auto deadline = now() + lockDeadline;
    for (std::int64_t attempt = 1;; ++attempt) {
        if (auto written = writeRequest(DymoGenerator::statusRequest(), out); !written)
            return std::unexpected(written.error());
        const auto reply = readReply(in, maxPacketSize, 2.0);
        const auto refusal = DymoGenerator::lockRefusalReason(reply);
        const std::string summary = DymoGenerator::statusSummary(reply);
        if (!refusal) {
            BrevantoPrintingLog::log("[USB] DYMO print lock granted (attempt " + numbers::toString(attempt) +
                                     "): " + summary);
            return {};
        }
        if (refusal->mediaProblem) {
            BrevantoPrintingLog::log("[USB] DYMO media problem: " + refusal->reason + " — " + summary);
            return std::unexpected(USBTransportError{USBPrinterError::writeFailed, "can’t print — " + refusal->reason});
        }
        BrevantoPrintingLog::log("[USB] DYMO lock attempt " + numbers::toString(attempt) + ": " + refusal->reason +
                                 " — " + summary);
        sleep(std::chrono::seconds(1));
        if (now() >= deadline)
            return std::unexpected(USBTransportError{USBPrinterError::writeFailed,
                                                     "the printer didn’t grant a print lock (" + refusal->reason + ")"});
    }
}

} // namespace brevanto::printing
