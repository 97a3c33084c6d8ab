/*
 * Turns the printer configuration into Bonjour registrations: serviceSet takes the advertised
 * printers, shortens each name to a DNS label, picks the registration type by the AirPrint flag
 * and packs the TXT pairs into wire bytes. Nothing is kept between calls.
 */
#include "BrevantoPrintServer/jobs/ServiceSet.h"

#include "BrevantoPrintServer/ipp/AirPrint.h"
#include "platform/text/Unicode.h"

namespace brevanto::server {

namespace {
constexpr std::size_t kDNSLabelBytes = 63;
constexpr std::size_t kTXTEntryBytes = 255;
} // namespace

std::string serviceInstanceName(std::string_view printerName) {
    std::string_view name = printerName.empty() ? std::string_view("Brevanto Printer") : printerName;
    if (name.size() <= kDNSLabelBytes) return std::string(name);
    std::size_t kept = 0;
    // Clusters are kept whole until the next would pass 63 bytes, so no UTF-8 sequence is split:
    // 62 ASCII letters followed by a two-byte é keep 62 bytes, since 64 would not fit.
    for (std::string_view cluster : text::graphemeClusters(name)) {
        if (kept + cluster.size() > kDNSLabelBytes) break;
        kept += cluster.size();
    }
    return std::string(name.substr(0, kept));
}

std::map<std::string, AdvertisedService> serviceSet(const model::PrinterConfigDocument& document,
                                                 std::string_view hostName) {
    std::map<std::string, AdvertisedService> services;
    for (const auto& [printer, airPrint] : ipp::AirPrint::advertisedPrinters(document)) {
        services[printer.id] = AdvertisedService{
            serviceInstanceName(printer.name),
            airPrint ? "_ipp._tcp,_universal" : "_ipp._tcp",
            encodeTXTRecord(ipp::AirPrint::bonjourTXTRecord(printer, hostName, true)),
        };
    }
    return services;
}

std::string encodeTXTRecord(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        std::string entry = key + "=" + value;
        if (entry.size() > kTXTEntryBytes) entry.resize(kTXTEntryBytes);
        // The length is taken after the cut, so it is at most 255 and fits one unsigned byte.
        out.push_back(static_cast<char>(static_cast<unsigned char>(entry.size())));
        out += entry;
    }
    return out;
}

} // namespace brevanto::server
