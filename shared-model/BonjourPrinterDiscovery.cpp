/*
 * Holds the printer list that the browsing code publishes and passes it on, during the setPrinters
 * call itself, to observers registered under numeric tokens.
 */
#include "shared-model/BonjourPrinterDiscovery.h"

namespace brevanto::model {

BonjourPrinterDiscovery::BonjourPrinterDiscovery()
    : serviceTypes{"_ipp._tcp.", "_ipps._tcp.", "_printer._tcp.", "_pdl-datastream._tcp."} {}

void BonjourPrinterDiscovery::setPrinters(std::vector<BonjourPrinter> printers) {
    printers_ = std::move(printers);
    // Copy first: an observer may remove itself or another while being told.
    auto observers = observers_;
    // The copy fixes who is visited, in token order. One removed by an earlier callback is
    // skipped, and one added waits for the next list.
    for (const auto& [token, observer] : observers)
        if (observers_.contains(token)) observer(printers_);
}

BonjourPrinterDiscovery::ObserverToken BonjourPrinterDiscovery::observePrinters(PrintersObserver observer) {
    ObserverToken token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void BonjourPrinterDiscovery::removeObserver(ObserverToken token) { observers_.erase(token); }

} // namespace brevanto::model
