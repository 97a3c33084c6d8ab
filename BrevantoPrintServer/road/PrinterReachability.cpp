/*
 * Picks the check by connection type and remembers each probe's outcome under the printer's id.
 * isReachable answers from that memory where it may and otherwise falls through to probePrinter,
 * which writes it; cachedDetail only reads it. The checks and the clock are replaceable functions,
 * filled in by the constructor when empty.
 */
#include "BrevantoPrintServer/road/PrinterReachability.h"

#include "BrevantoPrintServer/delivery/NetworkEndpoints.h"
#include "BrevantoPrintServer/delivery/PrinterDelivery.h"
#include "BrevantoPrintServer/delivery/Transports.h"

namespace brevanto::server {

PrinterReachability::PrinterReachability(Probe probe, std::function<Clock::time_point()> now,
                                         AttachCheck usbAttached)
    : probe_(std::move(probe)), now_(std::move(now)), usbAttached_(std::move(usbAttached)) {
    if (!usbAttached_)
        usbAttached_ = [](const model::PrinterConfig& printer) {
            // Looked up at each check rather than once in the constructor, so the transport
            // current at that moment is the one asked.
            auto usb = Transports::current().usb;
            return !usb || usb->isAttached(printer.deviceURI, printer.usbMatchByLocation);
        };
    if (!probe_)
        probe_ = [](const model::PrinterConfig& printer, double limit) { return probeReachable(printer, limit); };
    if (!now_) now_ = [] { return Clock::now(); };
}

const std::shared_ptr<PrinterReachability>& PrinterReachability::shared() {
    static const std::shared_ptr<PrinterReachability> instance = std::make_shared<PrinterReachability>();
    return instance;
}

PrinterReachability::Answer PrinterReachability::probePrinter(const model::PrinterConfig& printer) {
    Answer answer;
    const std::string& type = printer.connectionType;
    if (type == ConnectionType::network || type == ConnectionType::bonjour) {
        if (!probe_(printer, probeLimitSeconds)) {
            answer.reachable = false;
            answer.detail =
                type == ConnectionType::bonjour ? "Bonjour printer not found" : "No answer from " + printer.deviceURI;
        }
    } else if (type == ConnectionType::usb) {
        if (!usbAttached_(printer)) answer = {false, "USB printer not connected"};
    }
    // Stamped after the probe has finished, so a probe that took 2 s still leaves its answer the
    // full 15 s.
    Entry entry{answer.reachable, now_(), answer.detail};
    std::lock_guard lock(lock_);
    cache_.insert_or_assign(printer.id, std::move(entry));
    return answer;
}

bool PrinterReachability::isReachable(const model::PrinterConfig& printer) {
    const std::string& type = printer.connectionType;
    if (type == ConnectionType::usb) return usbAttached_(printer);
    if (type != ConnectionType::network && type != ConnectionType::bonjour) return true;
    {
        // The inner block releases the lock before probePrinter takes it again; std::mutex is not
        // recursive, so holding it would deadlock. Failures are served from here too: a printer
        // back online may read as offline until its entry ages out.
        std::lock_guard lock(lock_);
        auto it = cache_.find(printer.id);
        if (it != cache_.end() && now_() - it->second.checked < maxAge) return it->second.online;
    }
    return probePrinter(printer).reachable;
}

std::string PrinterReachability::cachedDetail(std::string_view printerID) {
    std::lock_guard lock(lock_);
    auto it = cache_.find(printerID);
    return it == cache_.end() ? std::string() : it->second.detail;
}

} // namespace brevanto::server
