#include "BrevantoPrintServer/road/RoadServices.h"

#include "BrevantoPrintServer/conversion/PrintedLookPDF.h"
#include "BrevantoPrintServer/delivery/NetworkEndpoints.h"
#include "BrevantoPrintServer/delivery/Notifications.h"
#include "BrevantoPrintServer/delivery/PrinterDelivery.h"
#include "shared-model/Edition.h"
#include "platform/text/Unicode.h"

namespace brevanto::server {

std::string ConversionPrintedLook::renderPrintedLookPDF(std::string_view document,
                                                        const model::PrinterConfig& printer,
                                                        const std::optional<std::string>& media) {
    return server::renderPrintedLookPDF(
        std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()), printer,
        media ? std::optional<std::string_view>(*media) : std::nullopt);
}

std::string ConversionPrintedLook::renderRawToPDF(std::string_view language, std::string_view text,
                                                  const model::PrinterConfig& printer,
                                                  std::optional<std::int64_t> sourceDPI) {
    return server::renderRawToPDF(language, text, printer, sourceDPI);
}

ProbingPrinterReachability::ProbingPrinterReachability(Probe probe, std::function<Clock::time_point()> now,
                                                       AttachCheck usbAttached)
    : probe_(std::move(probe)), now_(std::move(now)), usbAttached_(std::move(usbAttached)) {
    if (!usbAttached_)
        usbAttached_ = [](const model::PrinterConfig& printer) {
            auto usb = Transports::current().usb;
            return !usb || usb->isAttached(printer.deviceURI, printer.usbMatchByLocation);
        };
    if (!probe_)
        probe_ = [](const model::PrinterConfig& printer, double limit) { return probeReachable(printer, limit); };
    if (!now_) now_ = [] { return Clock::now(); };
}

bool ProbingPrinterReachability::isReachable(const model::PrinterConfig& printer) {
    const bool network = printer.connectionType == ConnectionType::network;
    const bool bonjour = printer.connectionType == ConnectionType::bonjour;
    if (printer.connectionType == ConnectionType::usb) {
        const bool attached = usbAttached_(printer);
        Entry entry;
        entry.reachable = attached;
        entry.when = now_();
        if (!attached) entry.detail = "USB printer not connected";
        std::lock_guard lock(mutex_);
        entries_[printer.id] = std::move(entry);
        return attached;
    }
    if (!network && !bonjour) return true;

    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(printer.id);
        if (it != entries_.end() && now_() - it->second.when < cacheLifetime) return it->second.reachable;
    }
    // The probe may take its whole limit; the lock is not held meanwhile, so
    // two callers may probe the same printer at once and the later one wins.
    const bool reachable = probe_(printer, probeLimitSeconds);
    Entry entry;
    entry.reachable = reachable;
    entry.when = now_();
    if (!reachable) entry.detail = bonjour ? "Bonjour printer not found" : "No answer from " + printer.deviceURI;
    std::lock_guard lock(mutex_);
    entries_[printer.id] = std::move(entry);
    return reachable;
}

std::string ProbingPrinterReachability::cachedDetail(std::string_view printerID) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(printerID);
    return it == entries_.end() ? std::string() : it->second.detail;
}

// The configuration app opens its Devices settings for this link.
static_assert(DesktopPendingDeviceNotifier::devicesLink.starts_with(model::Edition::urlScheme));

std::shared_ptr<DesktopPendingDeviceNotifier> DesktopPendingDeviceNotifier::shared() {
    static const auto notifier = std::make_shared<DesktopPendingDeviceNotifier>();
    return notifier;
}

DesktopPendingDeviceNotifier::DesktopPendingDeviceNotifier(Options options) : options_(std::move(options)) {
    if (!options_.now) options_.now = [] { return Clock::now(); };
    if (!options_.notify)
        options_.notify = [](std::string_view title, std::string_view body, std::optional<std::string_view> link) {
            notifyUser(title, body, link);
        };
    if (!options_.language) options_.language = [] { return notificationLanguage(); };
}

std::string DesktopPendingDeviceNotifier::deviceKey(const ipp::DeviceIdentity& identity) {
    if (identity.mac) return *identity.mac;
    if (identity.ip) return *identity.ip;
    return "unknown";
}

std::string DesktopPendingDeviceNotifier::displayName(const ipp::DeviceIdentity& identity) const {
    if (identity.userName) return text::escapingControlCharacters(*identity.userName);
    if (identity.mac) return *identity.mac;
    if (identity.ip) return *identity.ip;
    return notificationTextIn(options_.language(), "A device", {});
}

void DesktopPendingDeviceNotifier::notifyPendingDevice(const ipp::DeviceIdentity& identity) {
    const std::string key = deviceKey(identity);
    const auto now = options_.now();
    {
        std::lock_guard lock(mutex_);
        auto it = lastPrompt_.find(key);
        if (it != lastPrompt_.end() && now - it->second < throttle) return;
        // A device whose quiet time has passed would notify with or without
        // its entry: dropping those keeps the map as small as the last 20 s.
        std::erase_if(lastPrompt_, [&](const auto& entry) { return now - entry.second >= throttle; });
        lastPrompt_[key] = now;
    }
    const auto language = options_.language();
    const std::string title = notificationTextIn(language, "Print job held", {});
    const std::string body = notificationTextIn(
        language, "%@ isn't approved to print. Approve it in Brevanto Print Utility ▸ Settings ▸ Devices.",
        {displayName(identity)});
    options_.notify(title, body, devicesLink);
}

} // namespace brevanto::server
