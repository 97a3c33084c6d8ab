#include "BrevantoPrinting/transport/LibUSBPrinterTransport.h"

namespace brevanto::printing {

// Until the LabelWriter 550 status decoding is in the library, a printer that
// needs the lock cannot be given a job: say so rather than write a job it
// would refuse.
std::expected<void, USBTransportError> LibUSBPrinterTransport::acquireDymoPrintLock(USBPipe, USBPipe, int) {
    return std::unexpected(USBTransportError{USBPrinterError::writeFailed, "the DYMO print lock isn't available in this build"});
}

} // namespace brevanto::printing
