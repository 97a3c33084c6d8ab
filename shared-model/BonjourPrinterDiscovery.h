#pragma once
// The state of the Bonjour printer browser. The browsing itself (one
// service browser per type, merging, raising events) is the app's code; it
// keeps its state here and publishes its result through `printers`.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared-model/BonjourPrinter.h"

namespace brevanto::model {

// A running service browser of the browsing code; releasing it stops it.
class ServiceBrowserHandle {
public:
    virtual ~ServiceBrowserHandle() = default;
};

class BonjourPrinterDiscovery {
public:
    using PrintersObserver = std::function<void(const std::vector<BonjourPrinter>&)>;
    using ObserverToken = std::uint64_t;

    BonjourPrinterDiscovery();
    BonjourPrinterDiscovery(const BonjourPrinterDiscovery&) = delete;
    BonjourPrinterDiscovery& operator=(const BonjourPrinterDiscovery&) = delete;

    // The printers of all service types, merged; what observers see.
    const std::vector<BonjourPrinter>& printers() const { return printers_; }
    // Assigns the published list and announces it to every observer, also
    // when it equals the old one.
    void setPrinters(std::vector<BonjourPrinter> printers);

    ObserverToken observePrinters(PrintersObserver observer);
    void removeObserver(ObserverToken token);

    std::optional<std::function<void(const BonjourPrinterEvent&)>> eventHandler;
    std::vector<std::unique_ptr<ServiceBrowserHandle>> browsers;
    // What each service type's browser reports at present, by printer id.
    std::map<std::string, std::map<std::string, BonjourPrinter>> byType;
    std::map<std::string, BonjourPrinter> merged;
    // Fixed at creation: "_ipp._tcp.", "_ipps._tcp.", "_printer._tcp.", "_pdl-datastream._tcp.".
    const std::vector<std::string> serviceTypes;

private:
    std::vector<BonjourPrinter> printers_;
    std::map<ObserverToken, PrintersObserver> observers_;
    ObserverToken nextToken_ = 1;
};

} // namespace brevanto::model
