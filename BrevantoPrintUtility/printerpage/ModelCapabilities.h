#pragma once
// The rules that keep a printer's settings in line with the catalogue model
// chosen for it, and the small conversions the settings page binds its
// controls to. Each function works on the printer's model object in place
// (every write is an observed change) and runs on the main thread.
#include <QString>

#include <optional>
#include <vector>

#include "BrevantoPrinting/catalogue/LanguageCaps.h"
#include "BrevantoPrinting/catalogue/LanguageDefaults.h"
#include "BrevantoPrinting/transport/USBPrinterTransport.h"
#include "shared-model/BonjourPrinter.h"

namespace brevanto::utility {

class PrinterSettings;

// Resolution, command set, print head, operation mode, a new printer's first
// label size, then applyLanguageDefaults. Running it twice gives what
// running it once gave.
void applyModelCapabilities(PrinterSettings& printer);
// A saved printer's darkness and speed clamped into its command set's
// ranges; a new printer's set to the command set's defaults.
void applyLanguageDefaults(PrinterSettings& printer);
// After the make changed: the first model of the new make that the edition
// supports, unless the stored model is one of them; then the capabilities.
void makeChanged(PrinterSettings& printer);

printing::LanguageCaps languageCapabilities(const PrinterSettings& printer);
const printing::LanguageDefaults& languageDefaults(const PrinterSettings& printer);

// The darkness as the slider shows it: IPL counts from 10 ("+3", "0", "-3").
QString darknessDisplayText(const PrinterSettings& printer, qint64 value);

// The resolution picker. The tag of a listed resolution is "w300h600".
QString resolutionTag(const PrinterSettings& printer, bool resolutionCustom);
// Returns the new value of the page's `resolutionCustom`.
bool setResolutionTag(PrinterSettings& printer, const QString& tag);
bool isCustomResolution(const PrinterSettings& printer, bool resolutionCustom);
qint64 horizontalResolution(const PrinterSettings& printer);
qint64 verticalResolution(const PrinterSettings& printer);
void setHorizontalResolution(PrinterSettings& printer, qint64 value);
void setVerticalResolution(PrinterSettings& printer, qint64 value);

// What the USB device list recognised in the attached printer whose address
// the printer now stores. None: no attached printer has that address (the
// note keeps its value). A value: the new note (empty when the model was
// not recognised or the edition does not drive it; make and model then
// stay).
struct USBAttached {
    printing::USBPrinter printer;
    std::string uri; // the discovery's address for it
};
std::optional<QString> usbAutoMatch(PrinterSettings& printer, const std::vector<USBAttached>& attached);

// Whether the stored USB or Bonjour device is not among those found now.
bool savedDeviceMissing(const PrinterSettings& printer, const std::vector<USBAttached>& usb,
                        const std::vector<std::string>& bonjourURIs);
// How a stored device that is not found is listed: the address's host, else
// the model, else "Saved printer", with " (offline)" unless `available`.
QString savedDeviceLabel(const PrinterSettings& printer, bool available);

} // namespace brevanto::utility
