#pragma once
// A printer preset: a named copy of one printer's darkness, speed, image and
// media-handling settings and its label sizes, saved from one printer and
// applied to others. Presets belong to the user, not to a printer: the list
// lives in the user defaults (PresetStore), as JSON whose every key is
// required, so a list written by another version is refused whole rather
// than half read.
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace brevanto::utility {

class PrinterSettings;

struct PrinterPreset {
    struct Size {
        QString name;
        qint64 width = 0;  // hundredths of a millimetre
        qint64 height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    QString id; // an upper-case UUID
    QString name;
    qint64 density = 0;
    qint64 speed = 0;
    QString orientation; // "Normal" or "Flipped"
    QString ditherType;  // a Dithering raw value
    qint64 ditherParam = 0;
    bool barcodeAutoThreshold = false;
    qint64 barcodeThreshold = 0;
    qint64 offsetX = 0;
    qint64 offsetY = 0;
    QString edgeSensing;
    QString operationMode;
    QString cutterMode;
    qint64 cutterInterval = 0;
    qint64 feedDistance = 0;
    QString backfeedMode;
    bool pauseBetweenLabels = false;
    bool mirror = false;
    bool invert = false;
    std::vector<Size> sizes;

    friend bool operator==(const PrinterPreset&, const PrinterPreset&) = default;

    // The printer's values under `name` (taken as given) with a new id.
    static PrinterPreset fromPrinter(const QString& name, const PrinterSettings& printer);

    // Writes the preset into the printer being edited, one observed change
    // per field: darkness and speed clamped into the command set's ranges, an
    // unknown orientation or dithering ignored, an operation mode the model
    // has no hardware for turned into "Tear", the label sizes replaced only
    // when the preset has some. The printer's command set, make and model
    // stay, and nothing is saved.
    void apply(PrinterSettings& printer) const;
};

// The list as stored: compact JSON, the keys of each preset in field order.
// None when it cannot be encoded.
std::optional<QByteArray> encodePresets(const std::vector<PrinterPreset>& presets);
// The stored list; none when it is not JSON, not a list, or one preset (or
// one of its sizes) lacks a key or holds a null or a value of another type.
// Keys it does not know are ignored.
std::optional<std::vector<PrinterPreset>> decodePresets(const QByteArray& data);

// A typed preset name without the spaces, tabs and other space separators
// at its ends (line breaks stay).
QString trimmedPresetName(const QString& name);

} // namespace brevanto::utility
