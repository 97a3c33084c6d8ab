#pragma once
// What the print road asks of its neighbours, each behind a small interface
// so the road never depends on how they are built: the print actions before
// and after a job, the printed-look PDF, Apple Raster decoding, and the
// notice about a device waiting for approval. Whether a printer answers is
// PrinterReachability's, which the road uses as it is.
//
// The implementations here: the conversion's printed look, and the desktop
// notification about a held device. The actions are PrintActionRunner's
// and Apple Raster is URFDocument's.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/conversion/PrintedLookPDF.h"
#include "BrevantoPrintServer/ipp/DeviceIdentity.h"
#include "BrevantoPrintServer/road/PrinterReachability.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

// The printer's actions around a job.
class PrintActions {
public:
    virtual ~PrintActions() = default;
    // The document the rest of the road works on (actions may change it).
    virtual std::string runBeforePrintActions(const model::PrinterConfig& printer, std::string document,
                                              std::int32_t jobID) = 0;
    // Problems are recorded in the job action log, never thrown.
    virtual void runAfterPrintActions(const model::PrinterConfig& printer, std::string_view printedLookPDF,
                                      std::int32_t jobID) = 0;
};

// The PDF that shows the job as it will look on the label.
class PrintedLookRenderer {
public:
    virtual ~PrintedLookRenderer() = default;
    virtual std::string renderPrintedLookPDF(std::string_view document, const model::PrinterConfig& printer,
                                             const std::optional<std::string>& media) = 0;
    // The same for a raw command file (inbox and watched-folder jobs): what
    // the ZPL, TSPL or EPL `text` draws, as written for `sourceDPI` (the
    // printer's resolution when none); the text itself when it draws nothing.
    virtual std::string renderRawToPDF(std::string_view language, std::string_view text,
                                       const model::PrinterConfig& printer,
                                       std::optional<std::int64_t> sourceDPI) = 0;
    // Where the barcodes the conversion of `document` found lie on the pages
    // of `printedLook`, which this renderer made of it; none known unless the
    // renderer knows how it laid them out, and then the archive looks itself.
    virtual PageBoxes barcodesOnPrintedLook(const std::vector<FoundBarcodes>&, std::string_view /*document*/,
                                            std::string_view /*printedLook*/, const model::PrinterConfig&,
                                            const std::optional<std::string>& /*media*/) {
        return {};
    }
};

// The conversion's printed look: a raw label program drawn as its label, the
// labels of the printer's extraction group, else the document as it came.
class ConversionPrintedLook final : public PrintedLookRenderer {
public:
    std::string renderPrintedLookPDF(std::string_view document, const model::PrinterConfig& printer,
                                     const std::optional<std::string>& media) override;
    std::string renderRawToPDF(std::string_view language, std::string_view text, const model::PrinterConfig& printer,
                               std::optional<std::int64_t> sourceDPI) override;
    PageBoxes barcodesOnPrintedLook(const std::vector<FoundBarcodes>& found, std::string_view document,
                                    std::string_view printedLook, const model::PrinterConfig& printer,
                                    const std::optional<std::string>& media) override;
};

// Apple Raster ("UNIRAST") documents into PDF.
class AppleRasterDecoder {
public:
    virtual ~AppleRasterDecoder() = default;
    // The PDF of the pages as `printer` prints them, or why it could not be
    // made, in words for the job's record.
    virtual std::expected<std::string, std::string> decodeAppleRaster(std::string_view document,
                                                                      const model::PrinterConfig& printer) = 0;
};

// Tells the user that a device is waiting for approval.
class PendingDeviceNotifier {
public:
    virtual ~PendingDeviceNotifier() = default;
    // Returns at once; never fails towards the caller.
    virtual void notifyPendingDevice(const ipp::DeviceIdentity& identity) = 0;
};

// The desktop notification "Print job held" for a device waiting for
// approval, in the user's language, with the link that opens the Devices
// settings of the configuration app: at most once every 20 s per device
// (keyed by its MAC, else its IP, else "unknown", so devices with neither
// share one window). The window counts from the last notification shown; a
// notification that could not be shown counts too. Safe from any thread: of
// jobs from one device that arrive together exactly one notifies.
class DesktopPendingDeviceNotifier final : public PendingDeviceNotifier {
public:
    using Clock = std::chrono::steady_clock;
    using Notify =
        std::function<void(std::string_view title, std::string_view body, std::optional<std::string_view> link)>;
    static constexpr std::chrono::seconds throttle{20};
    static constexpr std::string_view devicesLink = "brevantoprintcolour://devices";

    struct Options {
        std::function<Clock::time_point()> now;                // steady clock when empty
        Notify notify;                                         // notifyUser when empty
        std::function<std::optional<std::string>()> language;  // notificationLanguage when empty
    };

    // The process's one notifier.
    static std::shared_ptr<DesktopPendingDeviceNotifier> shared();

    explicit DesktopPendingDeviceNotifier(Options options = {});
    void notifyPendingDevice(const ipp::DeviceIdentity& identity) override;

    static std::string deviceKey(const ipp::DeviceIdentity& identity);
    // The user name, else the MAC, else the IP, else "A device" translated.
    std::string displayName(const ipp::DeviceIdentity& identity) const;

private:
    Options options_;
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> lastPrompt_; // guarded by mutex_
};

} // namespace brevanto::server
