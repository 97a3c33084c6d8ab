#pragma once
// The Bonjour services that the configuration asks for: one per shared
// printer, each with its instance name, registration type and TXT bytes.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared-model/PrinterConfigDocument.h"

namespace brevanto::server {

// A service this server registers (a remote one it sends to is
// delivery's BonjourService).
struct AdvertisedService {
    std::string name; // DNS-SD instance name, at most 63 bytes
    std::string type; // "_ipp._tcp", or "_ipp._tcp,_universal" for AirPrint
    std::string txt;  // encoded TXT record bytes
    bool operator==(const AdvertisedService&) const = default;
};

// Printer id → service, for the printers the document advertises (none
// unless Bonjour sharing is on). `hostName` is the note of printers without a
// location. No side effects.
std::map<std::string, AdvertisedService> serviceSet(const model::PrinterConfigDocument& document,
                                                 std::string_view hostName);

// The printer's name ("Brevanto Printer" when empty), shortened by whole
// user-perceived characters until it fits the 63 bytes of a DNS label.
std::string serviceInstanceName(std::string_view printerName);

// Each pair as one length byte and "key=value", cut at 255 bytes.
std::string encodeTXTRecord(const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace brevanto::server
