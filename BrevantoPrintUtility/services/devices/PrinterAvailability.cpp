#include "BrevantoPrintUtility/services/devices/PrinterAvailability.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

#include "BrevantoPrintServer/delivery/NetworkEndpoints.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/TcpClient.h"

namespace brevanto::utility {

PrinterAvailability::PrinterAvailability(std::shared_ptr<usb::Backend> usbBackend,
                                         BonjourBrowser::BrowserFactory bonjourBrowsers, QObject* parent,
                                         NetworkChecks networkChecks)
    : QObject(parent), bonjour_({}, std::move(bonjourBrowsers)), usb_(std::move(usbBackend), postToMainThread),
      networkChecks_(networkChecks) {
    networkTimer_.setInterval(std::max(networkChecks_.interval, std::chrono::milliseconds(1)));
    connect(&networkTimer_, &QTimer::timeout, this, [this] { checkNetworkPrinters(false); });
}

PrinterAvailability::~PrinterAvailability() {
    usbSubscription_.reset();
    if (bonjourSubscription_) bonjour_.discovery().removeObserver(bonjourSubscription_);
    // Connects under way end within their limit; those not begun are dropped.
    probes_.reset();
}

void PrinterAvailability::start() {
    if (started_) return;
    started_ = true;
    bonjour_.start(std::nullopt);
    // Deliveries come a turn of the event loop later, and not at all once
    // this object is gone.
    bonjourSubscription_ = bonjour_.discovery().observePrinters([this](const std::vector<model::BonjourPrinter>& list) {
        QMetaObject::invokeMethod(this, [this, list] {
            bonjourPrinters_ = list;
            Q_EMIT bonjourPrintersChanged();
        }, Qt::QueuedConnection);
    });
    usb_.start([](const printing::USBPrinterEvent&) {});
    QPointer<PrinterAvailability> self(this);
    auto deliver = [self](const std::vector<printing::USBPrinter>& list) {
        postToMainThread([self, list] {
            if (!self) return;
            self->usbPrinters_ = list;
            Q_EMIT self->usbPrintersChanged();
        });
    };
    usbSubscription_ = usb_.subscribe(deliver);
    deliver(usb_.printers()); // a new subscriber hears the current list first
    QMetaObject::invokeMethod(this, [this] {
        bonjourPrinters_ = bonjour_.printers();
        Q_EMIT bonjourPrintersChanged();
    }, Qt::QueuedConnection);
    checkNetworkPrinters(false);
    networkTimer_.start();
}

std::optional<PrinterAvailability::NetworkAddress> PrinterAvailability::networkAddress(const PrinterDevice& printer) {
    if (printer.connectionType != "Network") return std::nullopt;
    // The server's own reading of the URI, so that both check the same port.
    model::PrinterConfig config;
    config.connectionType = printer.connectionType;
    config.deviceURI = printer.deviceURI;
    config.networkType = printer.networkType;
    const auto endpoint = server::endpointFromDeviceURI(config);
    if (!endpoint) return std::nullopt;
    const auto* hp = std::get_if<server::HostAndPort>(&*endpoint);
    if (!hp) return std::nullopt;
    return NetworkAddress{hp->host, hp->port == 0 ? server::rawDefaultPort : hp->port};
}

void PrinterAvailability::watchNetworkPrinters(const QObject* watcher, const std::vector<PrinterDevice>& printers) {
    std::set<NetworkAddress> addresses;
    for (const PrinterDevice& p : printers)
        if (auto address = networkAddress(p)) addresses.insert(std::move(*address));
    auto it = networkWatchers_.find(watcher);
    if (it == networkWatchers_.end()) {
        if (addresses.empty()) return;
        it = networkWatchers_.emplace(watcher, std::set<NetworkAddress>()).first;
        // The watcher's end takes its printers back; the connection goes
        // with this object or the watcher, whichever ends first.
        connect(watcher, &QObject::destroyed, this, [this, watcher] {
            networkWatchers_.erase(watcher);
            forgetUnwatchedAnswers();
        });
    } else if (it->second == addresses) {
        return;
    }
    it->second = std::move(addresses);
    forgetUnwatchedAnswers();
    checkNetworkPrinters(true);
}

void PrinterAvailability::forgetUnwatchedAnswers() {
    // An address shown again later is checked afresh.
    const std::set<NetworkAddress> watched = watchedAddresses();
    std::erase_if(networkAnswers_, [&](const auto& entry) { return !watched.contains(entry.first); });
}

std::set<PrinterAvailability::NetworkAddress> PrinterAvailability::watchedAddresses() const {
    std::set<NetworkAddress> all;
    for (const auto& [watcher, addresses] : networkWatchers_) all.insert(addresses.begin(), addresses.end());
    return all;
}

void PrinterAvailability::checkNetworkPrinters(bool onlyNew) {
    if (!started_) return;
    const std::set<NetworkAddress> watched = watchedAddresses();
    if (watched.empty()) return;
    if (!probes_) probes_ = std::make_unique<dispatch::WorkerPool>("com.brevanto.print.net.probe", 4);
    QPointer<PrinterAvailability> self(this);
    const auto limit = networkChecks_.limit;
    for (const NetworkAddress& address : watched) {
        if (networkInFlight_.contains(address)) continue;
        if (onlyNew && networkAnswers_.contains(address)) continue;
        networkInFlight_.insert(address);
        probes_->async([self, address, limit] {
            const bool reachable = net::probe(address.first, address.second, limit);
            postToMainThread([self, address, reachable] {
                if (self) self->takeNetworkAnswer(address, reachable);
            });
        });
    }
}

void PrinterAvailability::takeNetworkAnswer(const NetworkAddress& address, bool reachable) {
    networkInFlight_.erase(address);
    if (!watchedAddresses().contains(address)) return;
    auto [it, inserted] = networkAnswers_.try_emplace(address, reachable);
    if (!inserted && it->second == reachable) return;
    it->second = reachable;
    Q_EMIT networkPrintersChanged();
}

std::optional<bool> PrinterAvailability::networkReachable(const PrinterDevice& printer) const {
    const auto address = networkAddress(printer);
    if (!address) return std::nullopt;
    auto it = networkAnswers_.find(*address);
    if (it == networkAnswers_.end()) return std::nullopt;
    return it->second;
}

std::string PrinterAvailability::bonjourUUID(const std::string& deviceURI) {
    const std::size_t at = deviceURI.find("uuid=");
    if (at == std::string::npos) return {};
    const std::size_t from = at + 5;
    const std::size_t amp = deviceURI.find('&', from);
    return deviceURI.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
}

bool PrinterAvailability::isAvailable(const PrinterDevice& printer, const std::vector<model::BonjourPrinter>& bonjour,
                                      const std::vector<printing::USBPrinter>& usb,
                                      const std::map<NetworkAddress, bool>& network) {
    if (printer.connectionType == "Bonjour") {
        const std::string uuid = bonjourUUID(printer.deviceURI);
        if (uuid.empty()) return false;
        return std::any_of(bonjour.begin(), bonjour.end(), [&](const model::BonjourPrinter& p) { return p.id == uuid; });
    }
    if (printer.connectionType == "USB") {
        const auto address = printing::USBPrinterTransport::parseDeviceURI(printer.deviceURI);
        const std::string serial = address.serial.value_or("");
        if (!printer.usbMatchByLocation && !serial.empty())
            return std::any_of(usb.begin(), usb.end(),
                               [&](const printing::USBPrinter& p) { return p.serialNumber && *p.serialNumber == serial; });
        if (!address.location) return false;
        return std::any_of(usb.begin(), usb.end(),
                           [&](const printing::USBPrinter& p) { return p.locationID == *address.location; });
    }
    if (printer.connectionType == "Network") {
        // No address yet is no device chosen yet, which the dot says itself.
        if (printer.deviceURI.empty()) return true;
        const auto address = networkAddress(printer);
        if (!address) return false;
        auto it = network.find(*address);
        return it == network.end() || it->second;
    }
    return true; // Bluetooth, PDF, RawToFile: nothing to look at
}

bool PrinterAvailability::isAvailable(const PrinterDevice& printer) const {
    return isAvailable(printer, bonjourPrinters_, usbPrinters_, networkAnswers_);
}

} // namespace brevanto::utility
