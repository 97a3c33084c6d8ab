/*
 * Works out what the Connection section offers and what a change of connection type sets off, from
 * the printer's settings and the devices found. The functions share no changing state, and only
 * listSerialPorts reads the disk. Lists come back in the order shown, so a caller can turn a
 * picked index into a value by building the same list again. The type, device and protocol lists
 * keep the stored value where they would otherwise drop it, so the current setting stays visible.
 */
#include "BrevantoPrintUtility/printerpage/ConnectionRules.h"

#include <algorithm>
#include <array>

#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/model/ModelField.h"

namespace brevanto::utility {

namespace {

constexpr std::array<qint64, 9> baudRates{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

// True for the types whose address is a local path, a serial port or an output folder. Such a path
// means nothing to another type, so connectionTypeChange clears the address on entering or leaving
// one.
bool blockedStart(ConnectionType t) { return t == ConnectionType::Bluetooth || t == ConnectionType::RawToFile; }

} // namespace

QString connectionTypeTitle(ConnectionType type) {
    switch (type) {
    case ConnectionType::USB: return QStringLiteral("USB");
    case ConnectionType::Bonjour: return QStringLiteral("Bonjour");
    case ConnectionType::Network: return localised("Network");
    case ConnectionType::Bluetooth: return QStringLiteral("Bluetooth");
    case ConnectionType::PDF: return QStringLiteral("PDF");
    case ConnectionType::RawToFile: return localised("Raw to File");
    }
    return {};
}

std::vector<ConnectionTypeTile> offeredConnectionTypes(ConnectionType current, bool optionHeld) {
    static const std::array<std::pair<ConnectionType, const char*>, 6> all{{
        {ConnectionType::USB, "cable.connector"},
        {ConnectionType::Bonjour, "wifi"},
        {ConnectionType::Network, "network"},
        {ConnectionType::Bluetooth, "dot.radiowaves.left.and.right"},
        {ConnectionType::PDF, "doc.richtext"},
        {ConnectionType::RawToFile, "doc.text"},
    }};
    std::vector<ConnectionTypeTile> out;
    for (const auto& [type, symbol] : all) {
        // Without the check of the current type, letting go of Alt would take away the tile that
        // is selected.
        if (type == ConnectionType::RawToFile && !optionHeld && current != ConnectionType::RawToFile) continue;
        out.push_back({type, connectionTypeTitle(type), QString::fromLatin1(symbol)});
    }
    return out;
}

ConnectionTypeChange connectionTypeChange(ConnectionType from, ConnectionType to) {
    ConnectionTypeChange change;
    // PDF has a fixed address and nothing to search for, so the three flags stay false.
    if (to == ConnectionType::PDF) {
        change.deviceURI = QStringLiteral("PDF");
        return change;
    }
    // An empty string here is still a value: it tells the caller to clear the address, while an
    // unset optional tells it to keep it. USB to Network leaves it unset; PDF to USB clears it.
    if (from == ConnectionType::PDF || blockedStart(from) || blockedStart(to)) change.deviceURI = QString();
    change.startUSB = to == ConnectionType::USB;
    change.startBonjour = to == ConnectionType::Bonjour;
    change.refreshSerialPorts = to == ConnectionType::Bluetooth;
    return change;
}

std::vector<Choice> deviceChoices(const std::vector<Choice>& found, const QString& storedURI, bool savedMissing,
                                  const QString& savedLabel) {
    std::vector<Choice> out{{localised("Please Select"), QString()}};
    out.insert(out.end(), found.begin(), found.end());
    if (savedMissing) out.push_back({savedLabel, storedURI});
    return out;
}

std::vector<Choice> serialPortChoices(const QStringList& ports, const QString& storedPath) {
    std::vector<Choice> found;
    for (const QString& path : ports) found.push_back({serialPortDisplayName(path), path});
    // With /dev/ttyUSB0 found and /dev/rfcomm0 stored, the list is "Please Select", /dev/ttyUSB0,
    // /dev/rfcomm0. An empty stored path adds nothing, as the first entry already has the empty
    // value.
    const bool missing = !storedPath.isEmpty() && !ports.contains(storedPath);
    return deviceChoices(found, storedPath, missing, serialPortDisplayName(storedPath));
}

std::span<const qint64> supportedBaudRates() { return baudRates; }

std::vector<NetworkType> protocolChoices(NetworkType stored) {
    std::vector<NetworkType> out;
    for (const auto& [type, name] : EnumCases<NetworkType>::cases)
        if (type != NetworkType::SMB || stored == NetworkType::SMB) out.push_back(type);
    return out;
}

QString protocolTitle(NetworkType type) {
    for (const auto& [t, name] : EnumCases<NetworkType>::cases)
        if (t == type) return QString::fromUtf8(name.data(), qsizetype(name.size())).replace(u'_', u' ');
    return {};
}

QString serialPortDisplayName(const QString& path) {
    // 8 and 9 are the lengths of the two prefixes.
    if (path.startsWith(u"/dev/cu.")) return path.mid(8);
    if (path.startsWith(u"/dev/tty.")) return path.mid(9);
    return path;
}

QStringList listSerialPorts(const std::filesystem::path& devFolder) {
    QStringList out;
    std::error_code ec;
    // Given an error code, opening a missing or unreadable folder reports through it instead of
    // throwing.
    std::filesystem::directory_iterator it(devFolder, ec);
    if (ec) return out;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("rfcomm") || name.starts_with("ttyUSB") || name.starts_with("ttyACM"))
            out.push_back(QString::fromStdString((devFolder / name).string()));
    }
    // A folder is listed in no particular order. Comparing bytes puts ttyUSB10 before ttyUSB2.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return out;
}

CommandSetChoices commandSetChoices(const PrinterSettings& printer) {
    const auto languages = printing::PrinterModel::languagesFor(printer.make().toStdString(), printer.model().toStdString());
    CommandSetChoices out;
    if (languages.size() > 1) {
        for (const std::string& l : languages) out.tiles.push_back(QString::fromStdString(l));
    } else {
        // A model the catalogue has no languages for falls back to the language stored with the
        // printer.
        out.fixed = languages.empty() ? printer.language() : QString::fromStdString(languages.front());
    }
    return out;
}

QString proposedExportFileName(const QString& printerName) {
    if (printerName.isEmpty()) return QStringLiteral("printer.json");
    QString name = printerName;
    name.replace(u'/', u'_');
    // A leading dot would make the exported file hidden on Unix systems: ".lab/2" becomes
    // "_lab_2.json".
    if (name.startsWith(u'.')) name[0] = u'_';
    return name + QStringLiteral(".json");
}

} // namespace brevanto::utility
