#pragma once
// What of a printer's settings says how its device is reached: the fields
// the availability rule, its reachability check and the direct sender read.
#include <cstdint>
#include <string>

namespace brevanto::utility {

class PrinterSettings;

struct PrinterDevice {
    std::string connectionType; // "USB", "Bonjour", "Network", "Bluetooth", "PDF", "RawToFile"
    std::string deviceURI;      // usb://…, bonjour://…?uuid=…, a serial device's path, …
    std::string networkType;    // a network printer's protocol, which gives its default port
    bool usbMatchByLocation = false;
    std::string language;
    std::string model;
    std::int64_t serialBaud = 9600;
};

// The fields of a printer's stored settings.
PrinterDevice deviceOf(const PrinterSettings& printer);

} // namespace brevanto::utility
