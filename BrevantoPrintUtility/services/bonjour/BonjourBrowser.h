#pragma once
// Finds the network printers that announce themselves over Bonjour: one
// browser per service type of the discovery's list, each browser's latest
// complete result kept per type and merged into one entry per printer (the
// TXT record's "UUID", else the service name, "|" and the domain). Added and
// removed printers are told to the event handler and logged; the merged list
// is published, sorted by name, after every browser report. Everything runs
// on the main thread: the browsers' reports are posted there.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BrevantoPrintUtility/model/MainThread.h"
#include "BrevantoPrintUtility/services/urls/InboxWriter.h"
#include "platform/dnssd/ServiceBrowser.h"
#include "shared-model/BonjourPrinterDiscovery.h"

namespace brevanto::utility {

class BonjourBrowser {
public:
    using EventHandler = std::function<void(const model::BonjourPrinterEvent&)>;
    // Starts one browser of a service type whose reports reach the two
    // handlers on the main thread.
    using BrowserFactory = std::function<std::unique_ptr<model::ServiceBrowserHandle>(
        const std::string& type, dnssd::ServiceBrowser::StateHandler, dnssd::ServiceBrowser::ResultsHandler)>;

    // Standard output and Avahi browsers posting to the Qt main thread
    // unless given.
    explicit BonjourBrowser(LineLog log = {}, BrowserFactory factory = {});
    BonjourBrowser(const BonjourBrowser&) = delete;
    BonjourBrowser& operator=(const BonjourBrowser&) = delete;

    model::BonjourPrinterDiscovery& discovery() { return discovery_; }
    const std::vector<model::BonjourPrinter>& printers() const { return discovery_.printers(); }

    // Stops first (and logs it), stores the handler, then starts a browser
    // per service type.
    void start(std::optional<EventHandler> handler = std::nullopt);
    // Cancels the browsers and forgets every result; the list is published
    // empty; no events.
    void stop();
    // "bonjour://" + name + "?uuid=" + id of the merged printer `id`; "" when none.
    std::string deviceURI(const std::string& id) const;

    // A browser's reports (what the browsers' handlers call).
    void browserState(const std::string& type, dnssd::ServiceBrowser::State state, const std::string& error);
    void browserResults(const std::string& type, const std::vector<dnssd::BrowseResult>& results);

    // The identity key of a discovered service.
    static std::string identityKey(const dnssd::BrowseResult& result);

private:
    void rebuildMerged();

    LineLog log_;
    BrowserFactory factory_;
    model::BonjourPrinterDiscovery discovery_;
    // Handlers hold it weakly: a report that arrives after this object is
    // gone does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace brevanto::utility
