#pragma once
// The USB vendor and product ids of the catalogue's label printers whose ids
// are known, each with the catalogue record it is. The desktop's udev rule
// grants the logged-in user these devices (and any device with a printer
// interface) and nothing else of the same makers, whose ids also name
// network adapters, card readers and scanners.
#include <cstdint>
#include <span>
#include <string_view>

namespace brevanto::printing {

struct USBProductID {
    std::uint16_t vendorID = 0;
    std::uint16_t productID = 0;
    std::string_view make;  // a catalogue make and model, exactly as the catalogue writes them
    std::string_view model;
};

// In vendor, then product order; each pair once.
std::span<const USBProductID> usbLabelPrinterIDs();

} // namespace brevanto::printing
