/*
 * Passes the road's printed-look requests on to the conversion's free functions, and raises the
 * desktop notification for a held device. The notifier decides and records under its mutex whether
 * a device may prompt again, then builds and shows the text with the mutex released. Its clock,
 * language and output are replaceable functions.
 */
#include "BrevantoPrintServer/road/RoadServices.h"

#include "BrevantoPrintServer/conversion/PrintedLookPDF.h"
#include "BrevantoPrintServer/delivery/Notifications.h"
#include "BrevantoPrintServer/delivery/PrinterDelivery.h"
#include "BrevantoPrintServer/road/HeldJobLimits.h"
#include "shared-model/Edition.h"
#include "platform/text/ShownText.h"

namespace brevanto::server {

std::string ConversionPrintedLook::renderPrintedLookPDF(std::string_view document,
                                                        const model::PrinterConfig& printer,
                                                        const std::optional<std::string>& media) {
    // The server:: prefix is needed: the bare name would find this member function instead of the
    // free one. Document and media are passed as views of the caller's data, valid only during the
    // call.
    return server::renderPrintedLookPDF(
        std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()), printer,
        media ? std::optional<std::string_view>(*media) : std::nullopt);
}

std::string ConversionPrintedLook::renderRawToPDF(std::string_view language, std::string_view text,
                                                  const model::PrinterConfig& printer,
                                                  std::optional<std::int64_t> sourceDPI) {
    return server::renderRawToPDF(language, text, printer, sourceDPI);
}

PageBoxes ConversionPrintedLook::barcodesOnPrintedLook(const std::vector<FoundBarcodes>& found,
                                                       std::string_view document, std::string_view printedLook,
                                                       const model::PrinterConfig& printer,
                                                       const std::optional<std::string>& media) {
    return server::barcodesOnPrintedLook(found, document, printedLook, printer,
                                         media ? std::optional<std::string_view>(*media) : std::nullopt);
}

// The configuration app opens its Devices settings for this link.
static_assert(DesktopPendingDeviceNotifier::devicesLink.starts_with(model::Edition::urlScheme));

std::shared_ptr<DesktopPendingDeviceNotifier> DesktopPendingDeviceNotifier::shared() {
    // A function-local static is initialised exactly once even when several threads arrive first
    // together, so they all share one map of prompts.
    static const auto notifier = std::make_shared<DesktopPendingDeviceNotifier>();
    return notifier;
}

DesktopPendingDeviceNotifier::DesktopPendingDeviceNotifier(Options options) : options_(std::move(options)) {
    // Filling the gaps here lets the other methods call these without testing them; calling an
    // empty std::function throws.
    if (!options_.now) options_.now = [] { return Clock::now(); };
    if (!options_.notify)
        options_.notify = [](std::string_view title, std::string_view body, std::optional<std::string_view> link) {
            notifyUser(title, body, link);
        };
    if (!options_.language) options_.language = [] { return notificationLanguage(); };
}

std::string DesktopPendingDeviceNotifier::deviceKey(const ipp::DeviceIdentity& identity) {
    // Borrows the held-job limits' key, so both tell devices apart in the same way.
    return HeldJobLimits::deviceKey(identity.mac, identity.ip);
}

std::string DesktopPendingDeviceNotifier::displayName(const ipp::DeviceIdentity& identity) const {
    // Each shown as a name of its own inside the sentence: a right-to-left
    // override or a line break in what the device sent reorders or splits
    // nothing around it.
    if (identity.userName) return text::shownName(*identity.userName);
    if (identity.mac) return text::shownName(*identity.mac);
    if (identity.ip) return text::shownName(*identity.ip);
    return notificationTextIn(options_.language(), "A device", {});
}

void DesktopPendingDeviceNotifier::notifyPendingDevice(const ipp::DeviceIdentity& identity) {
    const std::string key = deviceKey(identity);
    const auto now = options_.now();
    {
        std::lock_guard lock(mutex_);
        auto it = lastPrompt_.find(key);
        // After a prompt at 100 s, a request at 119 s stays silent and one at 120 s notifies;
        // silent requests do not move the window. The time was read before the lock, so a thread
        // that had to wait may find a later entry: the difference is then negative and it stays
        // silent as well.
        if (it != lastPrompt_.end() && now - it->second < throttle) return;
        // A device whose quiet time has passed would notify with or without
        // its entry: dropping those keeps the map as small as the last 20 s.
        std::erase_if(lastPrompt_, [&](const auto& entry) { return now - entry.second >= throttle; });
        // Recorded under the same lock as the test and before anything is shown, so a second job
        // arriving now already finds the entry.
        lastPrompt_[key] = now;
    }
    // The lock is released by now, so a slow language lookup or notification does not hold up
    // other devices' requests. One reading serves both title and body, which keeps them in the
    // same language.
    const auto language = options_.language();
    const std::string title = notificationTextIn(language, "Print job held", {});
    const std::string body = notificationTextIn(
        language, "%@ isn't approved to print. Approve it in Brevanto Print ▸ Settings ▸ Devices.",
        {displayName(identity)});
    options_.notify(title, body, devicesLink);
}

} // namespace brevanto::server
