#pragma once
// One virtual printer as the server uses it. A plain value: decoded from
// printers.json for each use, copied freely, never changed in place by the
// server. Every key is read on its own and falls back to its default, so a
// document written by an older or newer app still loads.
#include "shared-model/ExtractionGroupConfig.h"
#include "shared-model/LabelExtractionConfig.h"
#include "shared-model/LabelSizeConfig.h"
#include "shared-model/PrintActionConfig.h"
#include "shared-model/RGBColor.h"
#include "shared-model/UUID.h"

namespace brevanto::printing {
struct PrinterOptions;
struct ProcessingOptions;
}

namespace brevanto::model {

// The colourProfile value that lets the system pick the maker's profile
// for the media.
namespace ColourProfileSetting {
inline constexpr std::string_view automatic = "auto";
}

struct PrinterConfig {
    std::string id = makeUUIDString();
    std::string name = "Untitled Printer";
    std::string location = "localhost";
    std::vector<std::int64_t> resolution = {203, 203}; // dots per inch, x then y
    std::string orientation = "Normal";
    std::string head = "None";
    bool shared = true;
    bool airPrint = true;
    bool installed = false;
    std::string iconSymbol = "printer.fill";
    std::string iconStyle = "plain";
    RGBColor iconColor{0, 0, 0};
    RGBColor iconBackgroundColor{0.5, 0.5, 0.5};
    bool iconGradient = false;
    RGBColor iconGradientColor{0.2, 0.4, 0.9};
    std::int64_t iconScale = 60;
    bool iconShadow = false;
    bool iconImageTemplate = false;
    std::string connectionType = "USB";
    std::string deviceURI;
    std::string usbSerial;
    std::string usbBackendQueue;
    bool usbMatchByLocation = false;
    std::int64_t serialBaud = 9600;
    std::string networkType = "Zebra Print Server";
    std::string networkQueue;
    std::string colourProfile;
    std::string colourIntent = "Perceptual";
    std::string colourQuality;
    std::string make = "Zebra";
    std::string model = "GK420d";
    std::string language = "ZPL";
    bool usePrinterSettings = false;
    bool ribbon = false;
    std::int64_t gap = 300;       // hundredths of a millimetre
    std::int64_t gapOffset = 0;   // hundredths of a millimetre
    std::int64_t density = 0;
    std::int64_t speed = 0;
    std::string ditherType = "FloydSteinberg";
    std::int64_t ditherParam = 128;
    bool barcodeAutoThreshold = true;
    std::int64_t barcodeThreshold = 128;
    std::int64_t offsetX = 0;     // dots
    std::int64_t offsetY = 0;     // dots
    std::string edgeSensing = "Gap";
    std::string operationMode = "Tear";
    std::string cutterMode = "AfterJob";
    std::int64_t cutterInterval = 1;
    std::int64_t feedDistance = 0; // dots
    std::string backfeedMode = "Default";
    bool pauseBetweenLabels = false;
    bool mirror = false;
    bool invert = false;
    std::string pdfSavePath;
    std::string pdfSaveMode = "single";
    std::vector<LabelSizeConfig> sizes;
    std::vector<LabelExtractionConfig> extractions;
    std::vector<PrintActionConfig> actions;
    std::vector<ExtractionGroupConfig> extractionGroups;

    // First entry of resolution; 203 when it is empty.
    std::int64_t dpiX() const;
    // Second entry; the first when there is only one; 203 when empty.
    std::int64_t dpiY() const;

    // The printer's job settings for the command-language generators: the
    // 23 fields of the same names, copied without any change (an empty
    // resolution stays empty).
    printing::PrinterOptions makeJobSettings() const;
    // The dithering settings: ditherType, ditherParam as the threshold, and
    // the barcode threshold's two fields.
    printing::ProcessingOptions makeProcessingOptions() const;

    // Fails only when the value is not a JSON object.
    static std::optional<PrinterConfig> fromJSON(const Json& v);
    // All 59 keys, always.
    Json toJSON() const;
    std::size_t hash() const;
    friend bool operator==(const PrinterConfig&, const PrinterConfig&) = default;

    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("id", s.id);
        f("name", s.name);
        f("location", s.location);
        f("resolution", s.resolution);
        f("orientation", s.orientation);
        f("head", s.head);
        f("shared", s.shared);
        f("airPrint", s.airPrint);
        f("installed", s.installed);
        f("iconSymbol", s.iconSymbol);
        f("iconStyle", s.iconStyle);
        f("iconColor", s.iconColor);
        f("iconBackgroundColor", s.iconBackgroundColor);
        f("iconGradient", s.iconGradient);
        f("iconGradientColor", s.iconGradientColor);
        f("iconScale", s.iconScale);
        f("iconShadow", s.iconShadow);
        f("iconImageTemplate", s.iconImageTemplate);
        f("connectionType", s.connectionType);
        f("deviceURI", s.deviceURI);
        f("usbSerial", s.usbSerial);
        f("usbBackendQueue", s.usbBackendQueue);
        f("usbMatchByLocation", s.usbMatchByLocation);
        f("serialBaud", s.serialBaud);
        f("networkType", s.networkType);
        f("networkQueue", s.networkQueue);
        f("colourProfile", s.colourProfile);
        f("colourIntent", s.colourIntent);
        f("colourQuality", s.colourQuality);
        f("make", s.make);
        f("model", s.model);
        f("language", s.language);
        f("usePrinterSettings", s.usePrinterSettings);
        f("ribbon", s.ribbon);
        f("gap", s.gap);
        f("gapOffset", s.gapOffset);
        f("density", s.density);
        f("speed", s.speed);
        f("ditherType", s.ditherType);
        f("ditherParam", s.ditherParam);
        f("barcodeAutoThreshold", s.barcodeAutoThreshold);
        f("barcodeThreshold", s.barcodeThreshold);
        f("offsetX", s.offsetX);
        f("offsetY", s.offsetY);
        f("edgeSensing", s.edgeSensing);
        f("operationMode", s.operationMode);
        f("cutterMode", s.cutterMode);
        f("cutterInterval", s.cutterInterval);
        f("feedDistance", s.feedDistance);
        f("backfeedMode", s.backfeedMode);
        f("pauseBetweenLabels", s.pauseBetweenLabels);
        f("mirror", s.mirror);
        f("invert", s.invert);
        f("pdfSavePath", s.pdfSavePath);
        f("pdfSaveMode", s.pdfSaveMode);
        f("sizes", s.sizes);
        f("extractions", s.extractions);
        f("actions", s.actions);
        f("extractionGroups", s.extractionGroups);
    }
};

} // namespace brevanto::model
