// make-udev-rule OUTPUT: writes the udev rule that lets the logged-in user
// open USB printers: devices of the printer class or with a printer
// interface, and the catalogue's label printers by vendor and product id.
// Nothing else of those makers is granted.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "BrevantoPrinting/catalogue/USBProductIDs.h"

namespace {

constexpr const char* head =
    "# Brevanto Print: the logged-in user may open USB printers without root.\n"
    "# Made by the build from the printer catalogue; do not edit.\n"
    "# Must sort before 73-seat-late.rules, which turns the tag into access rights.\n"
    "ACTION==\"remove\", GOTO=\"brevanto_print_end\"\n"
    "SUBSYSTEM!=\"usb\", GOTO=\"brevanto_print_end\"\n"
    "ENV{DEVTYPE}!=\"usb_device\", GOTO=\"brevanto_print_end\"\n"
    "\n"
    "# The printer class, on the device or on one of its interfaces.\n"
    "ATTR{bDeviceClass}==\"07\", TAG+=\"uaccess\", GOTO=\"brevanto_print_end\"\n"
    "ENV{ID_USB_INTERFACES}==\"*:07????:*\", TAG+=\"uaccess\", GOTO=\"brevanto_print_end\"\n"
    "\n"
    "# Label printers of the catalogue, whatever class they declare.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-udev-rule OUTPUT\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::trunc);
    out << head;
    for (const auto& id : brevanto::printing::usbLabelPrinterIDs()) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "ATTR{idVendor}==\"%04x\", ATTR{idProduct}==\"%04x\", TAG+=\"uaccess\", "
                      "GOTO=\"brevanto_print_end\"\n",
                      static_cast<unsigned>(id.vendorID), static_cast<unsigned>(id.productID));
        out << "# " << id.make << " " << id.model << "\n" << line;
    }
    out << "\nLABEL=\"brevanto_print_end\"\n";
    out.close();
    if (!out) {
        std::cerr << "make-udev-rule: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
