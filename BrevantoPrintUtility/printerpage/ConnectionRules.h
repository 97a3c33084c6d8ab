#pragma once
// The rules of the Connection section: which connection types are offered,
// what a change of type does to the device address, the choices of each
// device, protocol and baud picker, and the command-set tiles. No widgets.
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "BrevantoPrintUtility/model/PrinterSettings.h"

namespace brevanto::utility {

using ConnectionType = PrinterSettings::ConnectionType;
using NetworkType = PrinterSettings::NetworkType;

struct ConnectionTypeTile {
    ConnectionType type;
    QString title;  // "Network" and "Raw to File" translated, the others as they are
    QString symbol; // a system symbol name
};

// The six types in tile order, Raw to File only while Alt is held or the
// printer already uses it.
std::vector<ConnectionTypeTile> offeredConnectionTypes(ConnectionType current, bool optionHeld);
QString connectionTypeTitle(ConnectionType type);

// What choosing another connection type sets off.
struct ConnectionTypeChange {
    std::optional<QString> deviceURI; // the new address, none when it stays
    bool startUSB = false;
    bool startBonjour = false;
    bool refreshSerialPorts = false;
};
ConnectionTypeChange connectionTypeChange(ConnectionType from, ConnectionType to);

// A picker entry: the text shown (plain text) and the value stored.
struct Choice {
    QString title;
    QString value;
    friend bool operator==(const Choice&, const Choice&) = default;
};

// "Please Select", the found devices, then the stored device when it is not
// among them (`savedLabel`, or for a serial port its short name).
std::vector<Choice> deviceChoices(const std::vector<Choice>& found, const QString& storedURI, bool savedMissing,
                                  const QString& savedLabel);
std::vector<Choice> serialPortChoices(const QStringList& ports, const QString& storedPath);

// 1200 … 230400.
std::span<const qint64> supportedBaudRates();

// The protocols in case order, SMB only while it is the stored one.
std::vector<NetworkType> protocolChoices(NetworkType stored);
// The stored value with "_" as blanks: "Line Printer Daemon - LPR/LPD".
QString protocolTitle(NetworkType type);

// The name a serial device is shown by: "/dev/cu.Printer" and
// "/dev/tty.Printer" as "Printer" (paths stored on another system); every
// other path, /dev/rfcomm0 included, whole.
QString serialPortDisplayName(const QString& path);
// The Bluetooth and USB serial ports in `devFolder`: rfcomm*, ttyUSB* and
// ttyACM*, as full paths, sorted; empty when the folder cannot be listed.
QStringList listSerialPorts(const std::filesystem::path& devFolder = "/dev");

// The command-set row: tiles when the model speaks several languages, else
// one fixed language.
struct CommandSetChoices {
    std::vector<QString> tiles; // empty: show `fixed`
    QString fixed;
};
CommandSetChoices commandSetChoices(const PrinterSettings& printer);

// The file name proposed for exporting a printer's settings: its name with
// "/" and a leading "." replaced, ".json" added ("printer.json" unnamed).
QString proposedExportFileName(const QString& printerName);

} // namespace brevanto::utility
