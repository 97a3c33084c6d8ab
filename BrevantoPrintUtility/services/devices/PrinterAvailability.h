#pragma once
// Whether each configured printer's device can be reached now, from what the
// app itself sees: the Bonjour printers announced on the network, the USB
// printers attached, and for network printers a TCP connect to their host
// and port. Printers of other connection types count as available.
// It lives on the main thread; the watchers' lists reach it one turn of the
// event loop after they change.
//
// Network printers are checked only while something on screen shows them
// (the printer list, a printer's page): each shower names its printers with
// watchNetworkPrinters, or tells of the printers that came and went with
// add/removeWatchedNetworkPrinters, where a list of tens of thousands changes
// a batch at a time. Every watched address is tried once when it is first
// named and again at every interval after, off the main thread, and the last
// answer is kept per address. Until its first answer a printer counts as
// available: nothing is known against it yet.
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BrevantoPrinting/transport/USBPrinterDiscovery.h"
#include "BrevantoPrintUtility/services/bonjour/BonjourBrowser.h"
#include "BrevantoPrintUtility/services/devices/PrinterDevice.h"

namespace brevanto::dispatch {
class WorkerPool;
}

namespace brevanto::utility {

// How network printers are checked: a connect that gives up after `limit`,
// repeated every `interval` while the printer is watched.
struct NetworkChecks {
    std::chrono::milliseconds interval{15'000};
    std::chrono::milliseconds limit{2'000};
};

class PrinterAvailability final : public QObject {
    Q_OBJECT

public:
    // A network printer's address: host as written, and port.
    using NetworkAddress = std::pair<std::string, std::uint16_t>;
    using NetworkAddresses = std::vector<NetworkAddress>;

    // The system's USB bus and Avahi browsers unless given.
    explicit PrinterAvailability(std::shared_ptr<usb::Backend> usbBackend = {},
                                 BonjourBrowser::BrowserFactory bonjourBrowsers = {}, QObject* parent = nullptr,
                                 NetworkChecks networkChecks = {});
    // Waits for the connects under way, at most the checks' limit.
    ~PrinterAvailability() override;

    // The first call starts both watchers and the network checks; later
    // calls do nothing.
    void start();
    bool started() const { return started_; }

    // The network printers `watcher` shows, in place of those it named
    // before; an empty list, or the watcher's end, takes them back. Others
    // are ignored.
    void watchNetworkPrinters(const QObject* watcher, const std::vector<PrinterDevice>& printers);
    // Changes to what `watcher` shows, at a cost of the printers named: those
    // that came on screen, and those that left it (a printer moved to another
    // address leaves at its old one and comes at its new one). A watcher's
    // address is watched as many times as it is added and stops being watched
    // once removed as often; one it does not watch is not removed.
    void addWatchedNetworkPrinters(const QObject* watcher, const std::vector<PrinterDevice>& printers);
    void removeWatchedNetworkPrinters(const QObject* watcher, const std::vector<PrinterDevice>& printers);
    // How many printers the watchers have handed over so far, by any of the
    // three: what a change of the lists costs here.
    std::size_t networkPrintersHandedOver() const { return handedOver_; }
    // The address a network printer is checked at, as the server finds it
    // (the protocol's default port when the URI names none); none without a
    // host.
    static std::optional<NetworkAddress> networkAddress(const PrinterDevice& printer);
    // The last answer for a network printer's address; none before the first.
    std::optional<bool> networkReachable(const PrinterDevice& printer) const;

    bool isAvailable(const PrinterDevice& printer) const;
    bool isAvailable(const PrinterSettings& printer) const { return isAvailable(deviceOf(printer)); }
    // The rule itself, over given lists.
    // A network printer is available unless its check answered no (or it
    // has no host to check); `network` holds the answers by address.
    static bool isAvailable(const PrinterDevice& printer, const std::vector<model::BonjourPrinter>& bonjour,
                            const std::vector<printing::USBPrinter>& usb,
                            const std::map<NetworkAddress, bool>& network = {});
    // The text after the first "uuid=" of a Bonjour device URI, up to the next "&".
    static std::string bonjourUUID(const std::string& deviceURI);

    const std::vector<model::BonjourPrinter>& bonjourPrinters() const { return bonjourPrinters_; }
    const std::vector<printing::USBPrinter>& usbPrinters() const { return usbPrinters_; }
    BonjourBrowser& bonjour() { return bonjour_; }
    printing::USBPrinterDiscovery& usb() { return usb_; }

Q_SIGNALS:
    void bonjourPrintersChanged();
    void usbPrintersChanged();
    // The addresses whose answer is new or differs from the one before,
    // each once: the answers that come in one turn of the event loop are told
    // together a turn later, so that a showing of thousands of addresses
    // looks only at the printers at those that answered.
    void networkPrintersChanged(const NetworkAddresses& addresses);

private:
    using AddressCounts = std::map<NetworkAddress, std::size_t>;
    static AddressCounts countAddresses(const std::vector<PrinterDevice>& printers);
    // Adds or takes back a watcher's counts; addresses no watcher held before
    // are checked, and the answers of those no watcher holds now forgotten.
    void addWatched(const QObject* watcher, const AddressCounts& added);
    void removeWatched(const QObject* watcher, const AddressCounts& removed);
    // The watcher's map of counts, made (with its end followed) when missing.
    AddressCounts& watcherCounts(const QObject* watcher);
    void unwatch(const NetworkAddress& address);
    // Every watched address, or only those given that have no answer yet.
    void checkNetworkPrinters(const std::vector<NetworkAddress>* only = nullptr);
    void takeNetworkAnswer(const NetworkAddress& address, bool reachable);
    void tellNetworkAnswers();

    std::vector<model::BonjourPrinter> bonjourPrinters_;
    std::vector<printing::USBPrinter> usbPrinters_;
    BonjourBrowser bonjour_;
    printing::USBPrinterDiscovery usb_;
    std::shared_ptr<void> usbSubscription_;
    model::BonjourPrinterDiscovery::ObserverToken bonjourSubscription_ = 0;
    bool started_ = false;

    NetworkChecks networkChecks_;
    // Per watcher, how many of its printers are at each address; and per
    // address, how many watchers hold it.
    std::map<const QObject*, AddressCounts> networkWatchers_;
    AddressCounts watchedAddresses_;
    std::size_t handedOver_ = 0;
    std::map<NetworkAddress, bool> networkAnswers_;
    std::set<NetworkAddress> networkInFlight_;
    // Addresses whose answer changed since the last telling.
    std::set<NetworkAddress> untold_;
    QTimer networkTimer_;
    std::unique_ptr<dispatch::WorkerPool> probes_;
};

} // namespace brevanto::utility
