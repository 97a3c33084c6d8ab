/*
 * Keeps three caches, the Bonjour list, the USB list and the last connect result per network
 * address, and isAvailable() answers from them without waiting for a device. start() subscribes to
 * the two lists and starts the timer that repeats the network checks. Network addresses are
 * counted per watcher, probed on a worker pool, and their results brought back to the main thread,
 * where changes are gathered into one signal. Until start() has run, addresses are counted but not
 * probed.
 */
#include "BrevantoPrintUtility/services/devices/PrinterAvailability.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <utility>

#include "BrevantoPrintServer/delivery/NetworkEndpoints.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/TcpClient.h"

namespace brevanto::utility {

PrinterAvailability::PrinterAvailability(std::shared_ptr<usb::Backend> usbBackend,
                                         BonjourBrowser::BrowserFactory bonjourBrowsers, QObject* parent,
                                         NetworkChecks networkChecks)
    : QObject(parent), bonjour_({}, std::move(bonjourBrowsers)), usb_(std::move(usbBackend), postToMainThread),
      networkChecks_(networkChecks) {
    // A QTimer with an interval of 0 fires on each turn of the event loop, so the interval is kept
    // to at least 1 ms.
    networkTimer_.setInterval(std::max(networkChecks_.interval, std::chrono::milliseconds(1)));
    connect(&networkTimer_, &QTimer::timeout, this, [this] { checkNetworkPrinters(); });
}

PrinterAvailability::~PrinterAvailability() {
    // Both subscriptions end before the members are destroyed; the Bonjour observer captures this
    // directly and must not be called afterwards.
    usbSubscription_.reset();
    if (bonjourSubscription_) bonjour_.discovery().removeObserver(bonjourSubscription_);
    // Connects under way end within their limit; those not begun are dropped.
    probes_.reset();
}

void PrinterAvailability::start() {
    // A second call would subscribe again and deliver each list twice.
    if (started_) return;
    started_ = true;
    bonjour_.start(std::nullopt);
    // Deliveries come a turn of the event loop later, and not at all once
    // this object is gone.
    bonjourSubscription_ = bonjour_.discovery().observePrinters([this](const std::vector<model::BonjourPrinter>& list) {
        // Passing this as the context object makes Qt discard the queued call when the object is
        // destroyed. The list is copied, since the reference may not last until then.
        QMetaObject::invokeMethod(this, [this, list] {
            bonjourPrinters_ = list;
            Q_EMIT bonjourPrintersChanged();
        }, Qt::QueuedConnection);
    });
    // Single events are ignored; the whole list arrives through the subscription below.
    usb_.start([](const printing::USBPrinterEvent&) {});
    QPointer<PrinterAvailability> self(this);
    auto deliver = [self](const std::vector<printing::USBPrinter>& list) {
        // The pointer is tested inside the posted closure, because the object may end between
        // posting and running.
        postToMainThread([self, list] {
            if (!self) return;
            self->usbPrinters_ = list;
            Q_EMIT self->usbPrintersChanged();
        });
    };
    usbSubscription_ = usb_.subscribe(deliver);
    deliver(usb_.printers()); // a new subscriber hears the current list first
    // The observer was added after the browsers were started, so the current list is fetched once
    // here. It is read when the call runs, not when it is queued.
    QMetaObject::invokeMethod(this, [this] {
        bonjourPrinters_ = bonjour_.printers();
        Q_EMIT bonjourPrintersChanged();
    }, Qt::QueuedConnection);
    // The timer first fires after a full interval; this covers addresses that were watched before
    // the start.
    checkNetworkPrinters();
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
    // The endpoint can be of a kind other than host and port, and such a printer has no address to
    // probe.
    const auto* hp = std::get_if<server::HostAndPort>(&*endpoint);
    if (!hp) return std::nullopt;
    // Port 0 stands for no port given and becomes the server's raw default.
    return NetworkAddress{hp->host, hp->port == 0 ? server::rawDefaultPort : hp->port};
}

// Printers without a network address are left out, and two printers at one address give a single
// entry with the count 2.
PrinterAvailability::AddressCounts PrinterAvailability::countAddresses(const std::vector<PrinterDevice>& printers) {
    AddressCounts counts;
    for (const PrinterDevice& p : printers)
        if (auto address = networkAddress(p)) ++counts[std::move(*address)];
    return counts;
}

void PrinterAvailability::watchNetworkPrinters(const QObject* watcher, const std::vector<PrinterDevice>& printers) {
    handedOver_ += printers.size();
    const AddressCounts wanted = countAddresses(printers);
    auto it = networkWatchers_.find(watcher);
    if (it == networkWatchers_.end()) {
        addWatched(watcher, wanted);
        return;
    }
    if (it->second == wanted) return;
    // Only the difference: an address kept keeps its answer.
    AddressCounts added, removed;
    // With A twice and B once held, and A and C once wanted, added becomes C:1 and removed becomes
    // A:1 and B:1.
    for (const auto& [address, count] : wanted) {
        auto had = it->second.find(address);
        const std::size_t before = had == it->second.end() ? 0 : had->second;
        if (count > before) added.emplace(address, count - before);
        else if (count < before) removed.emplace(address, before - count);
    }
    for (const auto& [address, count] : it->second)
        if (!wanted.contains(address)) removed.emplace(address, count);
    // An address is in one of the two maps at most, so removing first can't discard the answer of
    // one that is being added.
    removeWatched(watcher, removed);
    addWatched(watcher, added);
}

void PrinterAvailability::addWatchedNetworkPrinters(const QObject* watcher, const std::vector<PrinterDevice>& printers) {
    handedOver_ += printers.size();
    addWatched(watcher, countAddresses(printers));
}

void PrinterAvailability::removeWatchedNetworkPrinters(const QObject* watcher,
                                                       const std::vector<PrinterDevice>& printers) {
    handedOver_ += printers.size();
    removeWatched(watcher, countAddresses(printers));
}

PrinterAvailability::AddressCounts& PrinterAvailability::watcherCounts(const QObject* watcher) {
    auto [it, inserted] = networkWatchers_.try_emplace(watcher);
    // Connected once per watcher: the entry stays when its last address is removed, so later
    // additions don't connect again.
    if (inserted) {
        // The watcher's end takes its printers back; the connection goes
        // with this object or the watcher, whichever ends first.
        connect(watcher, &QObject::destroyed, this, [this, watcher] {
            auto gone = networkWatchers_.find(watcher);
            if (gone == networkWatchers_.end()) return;
            // Taken out of the map before unwatch() runs, so the watcher no longer appears as a
            // holder.
            const AddressCounts held = std::move(gone->second);
            networkWatchers_.erase(gone);
            // Once per address whatever its count, because watchedAddresses_ counts watchers, not
            // printers.
            for (const auto& entry : held) unwatch(entry.first);
        });
    }
    return it->second;
}

void PrinterAvailability::addWatched(const QObject* watcher, const AddressCounts& added) {
    // Returns before watcherCounts(), so a watcher without network printers gets no entry and no
    // connection.
    if (added.empty()) return;
    AddressCounts& counts = watcherCounts(watcher);
    std::vector<NetworkAddress> fresh;
    for (const auto& [address, count] : added) {
        std::size_t& held = counts[address];
        // The increment runs only when this watcher didn't hold the address yet. A first watcher
        // with two printers at A raises A from 0 to 1 and makes it fresh; a second watcher raises
        // it to 2, and no new check is needed.
        if (held == 0 && watchedAddresses_[address]++ == 0) fresh.push_back(address);
        held += count;
    }
    checkNetworkPrinters(&fresh);
}

void PrinterAvailability::removeWatched(const QObject* watcher, const AddressCounts& removed) {
    auto it = networkWatchers_.find(watcher);
    if (it == networkWatchers_.end()) return;
    AddressCounts& counts = it->second;
    for (const auto& [address, count] : removed) {
        auto held = counts.find(address);
        if (held == counts.end()) continue;
        // Removing as many as are held, or more, drops the address, so the unsigned count can't
        // wrap below zero.
        if (held->second > count) {
            held->second -= count;
            continue;
        }
        counts.erase(held);
        unwatch(address);
    }
}

void PrinterAvailability::unwatch(const NetworkAddress& address) {
    auto it = watchedAddresses_.find(address);
    // The decrement is part of the test: 2 becomes 1 and the address stays, 1 becomes 0 and it is
    // erased.
    if (it == watchedAddresses_.end() || --it->second > 0) return;
    watchedAddresses_.erase(it);
    // An address shown again later is checked afresh.
    networkAnswers_.erase(address);
}

// Without a list, all watched addresses are checked again, as the timer does; with one, just those
// named there that have no answer yet.
void PrinterAvailability::checkNetworkPrinters(const std::vector<NetworkAddress>* only) {
    if (!started_) return;
    std::vector<NetworkAddress> all;
    if (!only) {
        all.reserve(watchedAddresses_.size());
        for (const auto& entry : watchedAddresses_) all.push_back(entry.first);
    }
    const std::vector<NetworkAddress>& addresses = only ? *only : all;
    if (addresses.empty()) return;
    if (!probes_) probes_ = std::make_unique<dispatch::WorkerPool>("com.brevanto.print.net.probe", 4);
    QPointer<PrinterAvailability> self(this);
    // Copied so that the worker doesn't read a member of an object that may be gone.
    const auto limit = networkChecks_.limit;
    for (const NetworkAddress& address : addresses) {
        // Otherwise an interval shorter than a slow connect would pile up probes of the same
        // address.
        if (networkInFlight_.contains(address)) continue;
        if (only && networkAnswers_.contains(address)) continue;
        networkInFlight_.insert(address);
        probes_->async([self, address, limit] {
            // Blocks the worker until the connect succeeds, fails or reaches the limit.
            const bool reachable = net::probe(address.first, address.second, limit);
            postToMainThread([self, address, reachable] {
                if (self) self->takeNetworkAnswer(address, reachable);
            });
        });
    }
}

void PrinterAvailability::takeNetworkAnswer(const NetworkAddress& address, bool reachable) {
    // Cleared before the checks below, so that an address dropped meanwhile can be probed again if
    // it returns.
    networkInFlight_.erase(address);
    // The last watcher left while the probe ran; storing the answer would keep an entry that
    // unwatch() has already cleaned up.
    if (!watchedAddresses_.contains(address)) return;
    auto [it, inserted] = networkAnswers_.try_emplace(address, reachable);
    // The first answer for an address goes on to be told, whether true or false; a repeated one is
    // silent.
    if (!inserted && it->second == reachable) return;
    it->second = reachable;
    if (!untold_.insert(address).second) return;
    // The first change queues the signal and those arriving before it runs join the set: three
    // answers in a row give one signal with three addresses.
    if (untold_.size() == 1)
        QMetaObject::invokeMethod(this, &PrinterAvailability::tellNetworkAnswers, Qt::QueuedConnection);
}

void PrinterAvailability::tellNetworkAnswers() {
    const NetworkAddresses told(untold_.begin(), untold_.end());
    // Emptied before the signal, so that changes arriving while receivers run start a batch of
    // their own.
    untold_.clear();
    if (!told.empty()) Q_EMIT networkPrintersChanged(told);
}

// No value means either not a network printer or not answered yet; isAvailable() counts the latter
// as available.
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
        // Without an id there is nothing to match, and an empty one must not match a printer whose
        // id is empty.
        if (uuid.empty()) return false;
        return std::any_of(bonjour.begin(), bonjour.end(), [&](const model::BonjourPrinter& p) { return p.id == uuid; });
    }
    if (printer.connectionType == "USB") {
        const auto address = printing::USBPrinterTransport::parseDeviceURI(printer.deviceURI);
        const std::string serial = address.serial.value_or("");
        // A known serial number decides alone, so the printer is found on any port; the location
        // counts when asked for or when there is no serial.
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
        // An address is set but can't be read as host and port, so no probe will ever answer for
        // it.
        if (!address) return false;
        auto it = network.find(*address);
        // An address not answered yet counts as available, so a printer isn't shown as missing
        // before its first probe ends.
        return it == network.end() || it->second;
    }
    return true; // Bluetooth, PDF, RawToFile: nothing to look at
}

bool PrinterAvailability::isAvailable(const PrinterDevice& printer) const {
    return isAvailable(printer, bonjourPrinters_, usbPrinters_, networkAnswers_);
}

} // namespace brevanto::utility
