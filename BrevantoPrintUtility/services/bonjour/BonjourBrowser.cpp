/*
 * Results are held in two layers: what a service type last reported, and the merge of those
 * reports keyed by printer identity. A report passes through browserResults(), which replaces its
 * type's map, into rebuildMerged(), which compares the new merge with the previous one to derive
 * events and log lines and then publishes a sorted list. The maps, the browsers and the event
 * handler live in discovery_, so stop() resets the search by clearing them there.
 */
#include "BrevantoPrintUtility/services/bonjour/BonjourBrowser.h"

#include <QString>

#include <algorithm>
#include <set>

namespace brevanto::utility {

using model::BonjourPrinter;
using model::BonjourPrinterEvent;
using State = dnssd::ServiceBrowser::State;

namespace {

// Ties the browser's lifetime to the handle kept in discovery_.browsers: clearing that list
// destroys the browser too.
struct AvahiBrowserHandle final : model::ServiceBrowserHandle {
    std::unique_ptr<dnssd::ServiceBrowser> browser;
};

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const auto& p : parts) {
        // Tests the text so far, not the position: {"a", "b"} with ", " gives "a, b", and an empty
        // first part leaves no separator in front.
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

} // namespace

BonjourBrowser::BonjourBrowser(LineLog log, BrowserFactory factory)
    : log_(log ? std::move(log) : LineLog(standardOutputLine)), factory_(std::move(factory)) {
    if (!factory_) {
        factory_ = [](const std::string& type, dnssd::ServiceBrowser::StateHandler onState,
                      dnssd::ServiceBrowser::ResultsHandler onResults) {
            auto handle = std::make_unique<AvahiBrowserHandle>();
            handle->browser = dnssd::ServiceBrowser::start(type, postToMainThread, std::move(onState), std::move(onResults));
            return std::unique_ptr<model::ServiceBrowserHandle>(std::move(handle));
        };
    }
}

std::string BonjourBrowser::identityKey(const dnssd::BrowseResult& result) {
    // The service type is not part of either key, so one printer found under two types merges into
    // one entry. Without a UUID, a service "Office" in the domain "local" gets the key
    // "Office|local".
    if (!result.txt.empty())
        if (const auto it = result.txt.find("UUID"); it != result.txt.end()) return it->second;
    return result.name + "|" + result.domain;
}

void BonjourBrowser::start(std::optional<EventHandler> handler) {
    // Must come before the new handler is stored and browsers are added: the merged map starts
    // empty, so the new handler hears printers already known before as added again.
    stop();
    discovery_.eventHandler = std::move(handler);
    log_("[Bonjour] Starting discovery for service types: " + joined(discovery_.serviceTypes, ", "));
    for (const auto& type : discovery_.serviceTypes) {
        // Captured by value beside this, and locked before this is touched.
        std::weak_ptr<int> alive = alive_;
        auto onState = [this, alive, type](State state, const std::string& error) {
            if (alive.lock()) browserState(type, state, error);
        };
        auto onResults = [this, alive, type](const std::vector<dnssd::BrowseResult>& results) {
            if (alive.lock()) browserResults(type, results);
        };
        discovery_.browsers.push_back(factory_(type, onState, onResults));
    }
}

void BonjourBrowser::stop() {
    // Logged before the clearing below, while the counts still describe the search being ended.
    log_("[Bonjour] Stopping discovery. Browsers: " + std::to_string(discovery_.browsers.size()) +
         ", Printers: " + std::to_string(discovery_.merged.size()));
    discovery_.browsers.clear();
    discovery_.byType.clear();
    discovery_.merged.clear();
    discovery_.setPrinters({});
}

std::string BonjourBrowser::deviceURI(const std::string& id) const {
    const auto it = discovery_.merged.find(id);
    if (it == discovery_.merged.end()) return {};
    return "bonjour://" + it->second.name + "?uuid=" + it->second.id;
}

void BonjourBrowser::browserState(const std::string& type, State state, const std::string& error) {
    switch (state) {
    case State::failed: log_("[Bonjour] " + type + ": failed " + error); break;
    case State::ready: log_("[Bonjour] " + type + ": ready"); break;
    case State::cancelled: log_("[Bonjour] " + type + ": cancelled"); break;
    }
}

// A report is the type's whole list, so it replaces the earlier one: a printer missing from it is
// lost for this type, and an empty report clears the type.
void BonjourBrowser::browserResults(const std::string& type, const std::vector<dnssd::BrowseResult>& results) {
    std::map<std::string, BonjourPrinter> found;
    for (const auto& result : results) {
        BonjourPrinter printer;
        printer.id = identityKey(result);
        printer.name = result.name;
        printer.serviceTypes = {type};
        printer.domain = result.domain;
        printer.txtRecord = result.txt;
        // When two results of one report share a key, the later one wins.
        found.insert_or_assign(printer.id, std::move(printer));
    }
    discovery_.byType[type] = std::move(found);
    rebuildMerged();
}

void BonjourBrowser::rebuildMerged() {
    std::map<std::string, BonjourPrinter> merged;
    for (const auto& [type, printers] : discovery_.byType) {
        for (const auto& [key, printer] : printers) {
            // The first type to bring a key supplies the name and domain; further types add their
            // service type, and their TXT record if the entry has none yet.
            auto [it, inserted] = merged.try_emplace(key, printer);
            if (inserted) continue;
            BonjourPrinter& existing = it->second;
            // The set drops duplicates and leaves the type names in alphabetical order.
            std::set<std::string> types(existing.serviceTypes.begin(), existing.serviceTypes.end());
            types.insert(printer.serviceTypes.begin(), printer.serviceTypes.end());
            existing.serviceTypes.assign(types.begin(), types.end());
            if (existing.txtRecord.empty()) existing.txtRecord = printer.txtRecord;
        }
    }
    // Added first, then removed; a printer whose entry only changed is neither.
    const auto& handler = discovery_.eventHandler;
    // discovery_.merged still holds the previous state in both loops, which compare keys alone; it
    // may be replaced only after them.
    for (const auto& [key, printer] : merged) {
        if (discovery_.merged.contains(key)) continue;
        // Both tests are needed: the optional may be unset, or set to an empty function.
        if (handler && *handler) (*handler)(BonjourPrinterEvent::added(printer));
        log_("[Bonjour] + " + printer.name + " [" + joined(printer.serviceTypes, ",") + "]");
    }
    for (const auto& [key, printer] : discovery_.merged) {
        if (merged.contains(key)) continue;
        if (handler && *handler) (*handler)(BonjourPrinterEvent::removed(printer));
        log_("[Bonjour] - " + printer.name);
    }
    // A copy, because the loop below moves the printers out of merged.
    discovery_.merged = merged;

    std::vector<BonjourPrinter> sorted;
    sorted.reserve(merged.size());
    for (auto& [key, printer] : merged) sorted.push_back(std::move(printer));
    // Names differing only in case compare equal after folding; the stable sort then leaves them
    // in key order, so the list doesn't shuffle between reports.
    std::stable_sort(sorted.begin(), sorted.end(), [](const BonjourPrinter& a, const BonjourPrinter& b) {
        return QString::fromStdString(a.name).toCaseFolded().localeAwareCompare(
                   QString::fromStdString(b.name).toCaseFolded()) < 0;
    });
    discovery_.setPrinters(std::move(sorted));
}

} // namespace brevanto::utility
