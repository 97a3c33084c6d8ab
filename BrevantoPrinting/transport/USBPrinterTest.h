#pragma once
// Which USB devices are taken for printers: printer class, a printer-class
// interface on a composite device, or a label-printer maker whose devices
// declare a vendor class.
#include <array>
#include <cstdint>

#include "platform/usb/USBBackend.h"

namespace brevanto::printing {

// Makers whose devices are printers whatever their device class says.
inline constexpr std::array<std::uint16_t, 18> knownPrinterVendorIDs = {
    0x0A5F, 0x1208, 0x0DD4, 0x0930, 0x1D9D, 0x067E, 0x0C2E, 0x0922, 0x2DD6,
    0x196D, 0x0BDA, 0x09BE, 0x1504, 0x04F9, 0x04B8, 0x0519, 0x1446, 0x0FE6,
};

bool isKnownPrinterVendor(std::uint16_t vendorID);

// Class 7: yes. Class 0 (given per interface): a listed vendor or a
// printer-class interface. Any other class: a listed vendor only.
bool isPrinterDevice(const usb::DeviceInfo& device);

} // namespace brevanto::printing
