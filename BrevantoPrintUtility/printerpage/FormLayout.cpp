/*
 * Works out which sections and rows the settings page shows, afresh on each call, from the
 * printer, the page's conditions and the search. sectionApplies() decides about a whole section;
 * sectionRows() asks it first and then lists the rows in form order; presentRows() thins that list
 * by the search. The only thing kept between calls is a constant keyword table. The row ids handed
 * out are views of the RowID constants, so they stay valid for the whole run.
 */
#include "BrevantoPrintUtility/printerpage/FormLayout.h"

#include <algorithm>
#include <array>
#include <map>

#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/ModelCapabilities.h"

namespace brevanto::utility {

namespace {

using K = std::string_view;
using Type = PrinterSettings::ConnectionType;

// Built on the first call and never changed after that, which lets rowKeywords() hand out spans
// into it. Rows without an entry, such as customResolution, printHead and those of the connection
// section, follow their section in the search. A word may belong to several rows: "Cutter" stands
// for operationMode, cutter and cutInterval.
const std::map<K, std::vector<K>>& keywordTable() {
    static const std::map<K, std::vector<K>> table{
        {RowID::name, {"Name"}},
        {RowID::location, {"Location"}},
        {RowID::shareBonjour, {"Share over Bonjour"}},
        {RowID::airPrint, {"Show in AirPrint"}},
        {RowID::icon, {"Icon"}},
        {RowID::make, {"Make"}},
        {RowID::model, {"Model"}},
        {RowID::resolution, {"Resolution", "DPI"}},
        {RowID::commandSet, {"Command Set", "Language"}},
        {RowID::usePrinterSettings, {"Use Printer Settings"}},
        {RowID::ribbon, {"Ribbon", "Thermal Transfer"}},
        {RowID::darkness, {"Darkness", "Density", "Temperature"}},
        {RowID::speed, {"Speed"}},
        {RowID::orientation, {"Orientation"}},
        {RowID::printOffset, {"Print offset"}},
        {RowID::printerSync, {"Read from Printer", "Save to Printer"}},
        {RowID::mediaSensing, {"Media", "Sensing", "Die-cut", "Gap", "Black mark", "Continuous"}},
        {RowID::operationMode, {"Operation mode", "Tear off", "Peel off", "Rewind", "Cutter", "Applicator"}},
        {RowID::cutter, {"Cut", "Cutter"}},
        {RowID::cutInterval, {"Cut", "Cutter"}},
        {RowID::feed, {"Feed"}},
        {RowID::backfeed, {"Backfeed"}},
        {RowID::pause, {"Pause between labels"}},
        {RowID::colourProfile, {"Colour", "Profile", "ICC", "Rendering"}},
        {RowID::colourQuality,
         {"Quality", "Media", "Brightness", "Saturation", "Contrast", "Sharp", "Spot", "Speed", "Borderless",
          "Direction", "Banding"}},
        {RowID::dithering, {"Dithering"}},
        {RowID::barcodeAutoThreshold, {"Barcode", "Threshold"}},
        {RowID::barcodeThreshold, {"Barcode", "Threshold"}},
        {RowID::mirror, {"Mirror"}},
        {RowID::invert, {"Invert"}},
    };
    return table;
}

// A printer counts as having a device once an address is stored, whether or not the device can be
// reached.
bool hasDevice(const PrinterSettings& p) { return !p.deviceURI().isEmpty(); }
// Only PDF is left out here: a RawToFile printer with an address still gets the device, options
// and image sections.
bool hasPrinterDevice(const PrinterSettings& p) { return hasDevice(p) && p.connectionType() != Type::PDF; }

// Has to name each capability that can give the handling section a row in sectionRows(); one
// missing here would hide the section from a printer that has only that capability. The cutter
// rows need no test of their own, since they depend on operationMode.
bool hasHandling(const printing::LanguageCaps& c) {
    return c.edgeSensing || c.operationMode || c.feed || c.backfeed || c.pause;
}

// May be null, so sectionRows() tests the result before it reads the model's heads or ribbon.
const printing::PrinterModel* catalogueModel(const PrinterSettings& p) {
    return printing::PrinterModel::find(p.make().toStdString(), p.model().toStdString());
}

std::vector<K> connectionRows(const PrinterSettings& p, const PageConditions& page) {
    std::vector<K> rows{RowID::connectionType};
    // A stored address keeps the device row in place even when discovery lists nothing. With no
    // USB printer found, a printer with an address still gets usbDevice and usbPort, while one
    // without gets only noUSBPrinters.
    const bool stored = hasDevice(p);
    switch (p.connectionType()) {
    case Type::USB:
        if (page.usbPrintersFound || stored) {
            rows.push_back(RowID::usbDevice);
            if (page.autoMatchNote) rows.push_back(RowID::usbNote);
            rows.push_back(RowID::usbPort);
        } else {
            rows.push_back(RowID::noUSBPrinters);
        }
        break;
    case Type::Bonjour:
        rows.push_back(page.bonjourPrintersFound || stored ? RowID::bonjourDevice : RowID::noBonjourPrinters);
        break;
    case Type::Network:
        rows.push_back(RowID::address);
        rows.push_back(RowID::protocol);
        switch (p.networkType()) {
        case PrinterSettings::NetworkType::LPD: rows.push_back(RowID::queue); break;
        case PrinterSettings::NetworkType::IPP: rows.push_back(RowID::path); break;
        case PrinterSettings::NetworkType::SMB: rows.push_back(RowID::smbWarning); break;
        // The other protocols need nothing beyond address and protocol.
        default: break;
        }
        break;
    case Type::Bluetooth:
        rows.push_back(page.serialPortsFound || stored ? RowID::serialDevice : RowID::noSerialPorts);
        // These rows do not depend on a port having been found, so a rescan can be started from
        // the state that shows noSerialPorts.
        rows.insert(rows.end(), {RowID::rescan, RowID::baud, RowID::pairingHint});
        break;
    // The rows for PDF output stand in a section of their own, so only the connection type is left
    // here.
    case Type::PDF: break;
    case Type::RawToFile: rows.insert(rows.end(), {RowID::outputFolder, RowID::rawHint}); break;
    }
    return rows;
}

} // namespace

// The span points into the static table and stays valid after the call; an unknown id gives an
// empty one, like a row without keywords.
std::span<const std::string_view> rowKeywords(std::string_view rowID) {
    const auto& table = keywordTable();
    auto it = table.find(rowID);
    if (it == table.end()) return {};
    return it->second;
}

// Compares the full language name. Any other name gets the dithering and barcode rows in the image
// section instead of the colour rows.
bool isColourLanguage(const PrinterSettings& printer) {
    return printer.language() == u"ESC/Label" || printer.language() == u"ESC/P Colour";
}

// Info and connection come first and need no address, since that is where a new printer gets one.
// A PDF printer with an address has info, connection, pdf, sizes, extractions and actions, but
// none of the sections that need a printer device. An unknown id applies to nothing.
bool sectionApplies(std::string_view id, const PrinterSettings& p) {
    if (id == SectionID::info || id == SectionID::connection) return true;
    if (id == SectionID::pdf) return p.connectionType() == Type::PDF;
    if (id == SectionID::handling) return hasPrinterDevice(p) && hasHandling(languageCapabilities(p));
    if (id == SectionID::presets || id == SectionID::device || id == SectionID::options || id == SectionID::image ||
        id == SectionID::tools)
        return hasPrinterDevice(p);
    if (id == SectionID::sizes || id == SectionID::extractions || id == SectionID::actions) return hasDevice(p);
    return false;
}

std::vector<std::string_view> sectionRows(std::string_view id, const PrinterSettings& p, const PageConditions& page) {
    // With this test first, the code below can rely on the section's condition: everything after
    // the pdf branch has an address and is not a PDF printer.
    if (!sectionApplies(id, p)) return {};
    if (id == SectionID::info) {
        // The sharing rows follow the server-wide switches only: a printer's
        // own flags stay as stored while they are hidden.
        std::vector<K> rows{RowID::name, RowID::location};
        if (page.networkSharing) rows.push_back(RowID::shareBonjour);
        // Both switches are needed: with airPrintSharing on but networkSharing off, neither
        // sharing row is shown.
        if (page.networkSharing && page.airPrintSharing) rows.push_back(RowID::airPrint);
        rows.push_back(RowID::icon);
        return rows;
    }
    if (id == SectionID::connection) return connectionRows(p, page);
    if (id == SectionID::sizes || id == SectionID::extractions || id == SectionID::actions) return {RowID::listCard};
    if (id == SectionID::pdf) {
        if (p.pdfSavePath().isEmpty()) return {RowID::saveLocation};
        return {RowID::saveLocation, RowID::clearLocation, RowID::saveAs};
    }
    const printing::LanguageCaps caps = languageCapabilities(p);
    const printing::PrinterModel* m = catalogueModel(p);
    std::vector<K> rows;
    if (id == SectionID::presets) {
        rows = {RowID::presetsRow};
    } else if (id == SectionID::device) {
        rows = {RowID::make, RowID::model, RowID::resolution};
        if (isCustomResolution(p, page.resolutionCustom)) rows.push_back(RowID::customResolution);
        rows.push_back(RowID::commandSet);
        if (m && m->heads >= 2) rows.push_back(RowID::printHead);
    } else if (id == SectionID::options) {
        rows.push_back(RowID::usePrinterSettings);
        // Ribbon needs the hardware and the command set together, so a model that is not in the
        // catalogue gets no ribbon row even when the language supports one.
        if (m && m->ribbon && caps.ribbon) rows.push_back(RowID::ribbon);
        if (caps.darkness) rows.push_back(RowID::darkness);
        if (caps.speed) rows.push_back(RowID::speed);
        if (caps.orientation) rows.push_back(RowID::orientation);
        if (caps.printOffset) rows.push_back(RowID::printOffset);
        if (p.connectionType() == Type::USB) rows.push_back(RowID::printerSync);
    } else if (id == SectionID::handling) {
        if (caps.edgeSensing) rows.push_back(RowID::mediaSensing);
        if (caps.operationMode) {
            rows.push_back(RowID::operationMode);
            // The cutter rows are nested. Mode "Cutter" with cutterMode "EveryNLabels" gives
            // operationMode, cutter and cutInterval; in any other operation mode both cutter rows
            // go, even if cutterMode still holds "EveryNLabels".
            if (p.operationMode() == u"Cutter") {
                rows.push_back(RowID::cutter);
                if (p.cutterMode() == u"EveryNLabels") rows.push_back(RowID::cutInterval);
            }
        }
        if (caps.feed) rows.push_back(RowID::feed);
        if (caps.backfeed) rows.push_back(RowID::backfeed);
        if (caps.pause) rows.push_back(RowID::pause);
    } else if (id == SectionID::image) {
        if (isColourLanguage(p)) {
            rows = {RowID::colourProfile, RowID::colourQuality};
        } else {
            rows = {RowID::dithering, RowID::barcodeAutoThreshold};
            // The manual threshold is offered only while the automatic one is off.
            if (!p.barcodeAutoThreshold()) rows.push_back(RowID::barcodeThreshold);
        }
        if (caps.mirror) rows.push_back(RowID::mirror);
        if (caps.invert) rows.push_back(RowID::invert);
    }
    return rows;
}

// The order comes from settingsSections(). Rows are not looked at here, so no PageConditions are
// needed.
std::vector<std::string_view> presentSections(const PrinterSettings& printer, const SettingsSearch& search) {
    std::vector<K> out;
    for (const SettingsSection& s : settingsSections())
        if (sectionApplies(s.id, printer) && search.sectionMatches(s.id)) out.push_back(s.id);
    return out;
}

bool rowPassesSearch(std::string_view sectionID, std::string_view rowID, const SettingsSearch& search) {
    const auto keywords = rowKeywords(rowID);
    // Passing here is right only if the section itself matches, which this function does not
    // check; presentRows() does so beforehand.
    if (keywords.empty()) return true;
    return search.rowMatches(sectionID, keywords);
}

std::vector<std::string_view> presentRows(std::string_view sectionID, const PrinterSettings& printer,
                                          const PageConditions& page, const SettingsSearch& search) {
    // Has to come before the row filter: rows without keywords pass that filter whatever the
    // search is, and would otherwise show up in a section that does not match.
    if (!search.sectionMatches(sectionID)) return {};
    std::vector<K> rows = sectionRows(sectionID, printer, page);
    std::erase_if(rows, [&](K row) { return !rowPassesSearch(sectionID, row, search); });
    return rows;
}

} // namespace brevanto::utility
