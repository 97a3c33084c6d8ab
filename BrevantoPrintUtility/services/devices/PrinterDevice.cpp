/*
 * Copies the settings fields that decide how a printer is reached into a plain struct of standard
 * strings and numbers, which stays as it was when the settings change later.
 */
#include "BrevantoPrintUtility/services/devices/PrinterDevice.h"

#include "BrevantoPrintUtility/model/PrinterSettings.h"

namespace brevanto::utility {

PrinterDevice deviceOf(const PrinterSettings& printer) {
    PrinterDevice d;
    d.connectionType = rawValue(printer.connectionType()).toStdString();
    d.deviceURI = printer.deviceURI().toStdString();
    d.networkType = rawValue(printer.networkType()).toStdString();
    d.usbMatchByLocation = printer.usbMatchByLocation();
    d.language = printer.language().toStdString();
    d.model = printer.model().toStdString();
    d.serialBaud = printer.serialBaud();
    return d;
}

} // namespace brevanto::utility
