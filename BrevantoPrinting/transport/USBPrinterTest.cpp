/*
 * Decides from a device's class, interface classes and vendor id whether it is taken for a
 * printer, without opening it.
 */
#include "BrevantoPrinting/transport/USBPrinterTest.h"

#include <algorithm>

namespace brevanto::printing {

namespace {
constexpr std::uint8_t printerClass = 7;
}

bool isKnownPrinterVendor(std::uint16_t vendorID) {
    return std::find(knownPrinterVendorIDs.begin(), knownPrinterVendorIDs.end(), vendorID) !=
           knownPrinterVendorIDs.end();
}

bool isPrinterDevice(const usb::DeviceInfo& device) {
    if (device.deviceClass == printerClass) return true;
    if (device.deviceClass == 0)
        return isKnownPrinterVendor(device.vendorID) ||
               std::find(device.interfaceClasses.begin(), device.interfaceClasses.end(), printerClass) !=
                   device.interfaceClasses.end();
    // Interfaces do not count here: class 239 with a class 7 interface passes only with a listed
    // vendor.
    return isKnownPrinterVendor(device.vendorID);
}

} // namespace brevanto::printing
