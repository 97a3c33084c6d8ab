// The ids are the devices' own, as the USB ID repository lists them, in their
// printing mode (a QL printer in its mass-storage mode has another product id
// and no printer to open).
#include "BrevantoPrinting/catalogue/USBProductIDs.h"

#include <array>

namespace brevanto::printing {

namespace {

constexpr auto ids = std::to_array<USBProductID>({
    {0x04B8, 0x0E31, "Epson", "TM-L100"},
    {0x04F9, 0x2015, "Brother", "QL-500"},
    {0x04F9, 0x2016, "Brother", "QL-550"},
    {0x04F9, 0x2028, "Brother", "QL-570"},
    {0x04F9, 0x2042, "Brother", "QL-700"},
    {0x04F9, 0x2043, "Brother", "QL-710W"},
    {0x04F9, 0x2044, "Brother", "QL-720NW"},
    {0x04F9, 0x209B, "Brother", "QL-800"},
    {0x04F9, 0x209C, "Brother", "QL-810W"},
    {0x04F9, 0x209D, "Brother", "QL-820NWB"},
    {0x04F9, 0x20A7, "Brother", "QL-1100"},
    {0x04F9, 0x20A8, "Brother", "QL-1110NWB"},
    {0x0519, 0x0003, "Star", "TSP100ECO"},
    {0x0922, 0x0007, "Dymo", "LabelWriter 330"},
    {0x0922, 0x0009, "Dymo", "LabelWriter 310"},
    {0x0922, 0x0013, "Dymo", "LabelMANAGER 400"},
    {0x0922, 0x0019, "Dymo", "LabelWriter 400"},
    {0x0922, 0x001A, "Dymo", "LabelWriter 400 Turbo"},
    {0x0922, 0x0020, "Dymo", "LabelWriter 450"},
    {0x0922, 0x0400, "Dymo", "LabelWriter SE450"},
    {0x0922, 0x1001, "Dymo", "LabelManager PnP"},
    {0x0A5F, 0x0062, "Zebra", "GK420d"},
    {0x0A5F, 0x0065, "Zebra", "ZM400"},
    {0x0A5F, 0x0080, "Zebra", "GK420d"},
    {0x0A5F, 0x0081, "Zebra", "GK420t"},
    {0x0A5F, 0x0084, "Zebra", "GX420d"},
    {0x0A5F, 0x0110, "Zebra", "ZD500"},
    {0x0A5F, 0x0172, "Zebra", "ZT411"},
});

} // namespace

std::span<const USBProductID> usbLabelPrinterIDs() {
    return ids;
}

} // namespace brevanto::printing
