#pragma once
// Which sections and rows the printer settings page shows: each section's
// own condition (device address, connection type, the command set's
// capabilities, the catalogue model's hardware) and the search on top. The
// widgets of every section ask here, so the rules hold in one place and are
// tested without widgets.
#include <span>
#include <string_view>
#include <vector>

#include "BrevantoPrintUtility/printerpage/SettingsSearch.h"

namespace brevanto::utility {

class PrinterSettings;

// Row ids of the sections.
namespace RowID {
// info
inline constexpr std::string_view name = "name";
inline constexpr std::string_view location = "location";
inline constexpr std::string_view shareBonjour = "shareBonjour";
inline constexpr std::string_view airPrint = "airPrint";
inline constexpr std::string_view icon = "icon";
// connection
inline constexpr std::string_view connectionType = "connectionType";
inline constexpr std::string_view usbDevice = "usbDevice";
inline constexpr std::string_view usbNote = "usbNote";
inline constexpr std::string_view usbPort = "usbPort";
inline constexpr std::string_view noUSBPrinters = "noUSBPrinters";
inline constexpr std::string_view bonjourDevice = "bonjourDevice";
inline constexpr std::string_view noBonjourPrinters = "noBonjourPrinters";
inline constexpr std::string_view address = "address";
inline constexpr std::string_view protocol = "protocol";
inline constexpr std::string_view queue = "queue";
inline constexpr std::string_view path = "path";
inline constexpr std::string_view smbWarning = "smbWarning";
inline constexpr std::string_view serialDevice = "serialDevice";
inline constexpr std::string_view noSerialPorts = "noSerialPorts";
inline constexpr std::string_view rescan = "rescan";
inline constexpr std::string_view baud = "baud";
inline constexpr std::string_view pairingHint = "pairingHint";
inline constexpr std::string_view outputFolder = "outputFolder";
inline constexpr std::string_view rawHint = "rawHint";
// pdf
inline constexpr std::string_view saveLocation = "saveLocation";
inline constexpr std::string_view clearLocation = "clearLocation";
inline constexpr std::string_view saveAs = "saveAs";
// presets
inline constexpr std::string_view presetsRow = "presetsRow";
// device
inline constexpr std::string_view make = "make";
inline constexpr std::string_view model = "model";
inline constexpr std::string_view resolution = "resolution";
inline constexpr std::string_view customResolution = "customResolution";
inline constexpr std::string_view commandSet = "commandSet";
inline constexpr std::string_view printHead = "printHead";
// options
inline constexpr std::string_view usePrinterSettings = "usePrinterSettings";
inline constexpr std::string_view ribbon = "ribbon";
inline constexpr std::string_view darkness = "darkness";
inline constexpr std::string_view speed = "speed";
inline constexpr std::string_view orientation = "orientation";
inline constexpr std::string_view printOffset = "printOffset";
inline constexpr std::string_view printerSync = "printerSync";
// handling
inline constexpr std::string_view mediaSensing = "mediaSensing";
inline constexpr std::string_view operationMode = "operationMode";
inline constexpr std::string_view cutter = "cutter";
inline constexpr std::string_view cutInterval = "cutInterval";
inline constexpr std::string_view feed = "feed";
inline constexpr std::string_view backfeed = "backfeed";
inline constexpr std::string_view pause = "pause";
// image
inline constexpr std::string_view colourProfile = "colourProfile";
inline constexpr std::string_view colourQuality = "colourQuality";
inline constexpr std::string_view dithering = "dithering";
inline constexpr std::string_view barcodeAutoThreshold = "barcodeAutoThreshold";
inline constexpr std::string_view barcodeThreshold = "barcodeThreshold";
inline constexpr std::string_view mirror = "mirror";
inline constexpr std::string_view invert = "invert";
// sizes, extractions, actions: the one card of each
inline constexpr std::string_view listCard = "listCard";
} // namespace RowID

// The search keywords of a row that carries its own; empty for a row that
// follows its section.
std::span<const std::string_view> rowKeywords(std::string_view rowID);

// What the page knows besides the printer.
struct PageConditions {
    bool usbPrintersFound = false;     // the page's USB discovery lists a printer
    bool bonjourPrintersFound = false; // the page's Bonjour browser lists a printer
    bool serialPortsFound = false;     // the last scan found a port
    bool autoMatchNote = false;        // a USB model note is shown
    bool resolutionCustom = false;     // "Custom…" was chosen in the resolution picker
    bool networkSharing = false;       // printers.json's server-wide Bonjour sharing
    bool airPrintSharing = false;      // printers.json's server-wide AirPrint sharing
};

// Whether the printer has the section, search aside.
bool sectionApplies(std::string_view sectionID, const PrinterSettings& printer);
// The rows the section holds for the printer, search aside, in form order.
std::vector<std::string_view> sectionRows(std::string_view sectionID, const PrinterSettings& printer,
                                          const PageConditions& page);

// With the search: the sections shown, in form order, and the rows of one.
std::vector<std::string_view> presentSections(const PrinterSettings& printer, const SettingsSearch& search);
std::vector<std::string_view> presentRows(std::string_view sectionID, const PrinterSettings& printer,
                                          const PageConditions& page, const SettingsSearch& search);
// Whether a row of the section passes the search (rows without keywords
// follow their section).
bool rowPassesSearch(std::string_view sectionID, std::string_view rowID, const SettingsSearch& search);

// A colour command set ("ESC/Label", "ESC/P Colour").
bool isColourLanguage(const PrinterSettings& printer);

} // namespace brevanto::utility
