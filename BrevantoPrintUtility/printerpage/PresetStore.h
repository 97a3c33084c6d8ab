#pragma once
// The user's printer presets, one list shared by every printer's settings
// page, kept in the user defaults under "printerPresets" (the JSON of
// PrinterPreset). Read once when the store is made; from then on the list in
// memory is what counts and every save and delete writes it through.
//
// A stored list that does not decode counts as no presets, but it is not
// lost: before the first write replaces it, its bytes are copied to
// "printerPresetsBackup" (and that is logged), so one preset written by
// another version cannot wipe out the others for good.
//
// Main thread only.
//   PresetStore& presets = PresetStore::shared();
//   presets.savePreset(typedName, printer);
//   connect(&presets, &PresetStore::presetsChanged, page, &Page::refresh);
#include <QObject>
#include <QVariant>

#include <optional>
#include <vector>

#include "BrevantoPrintUtility/printerpage/PrinterPreset.h"

namespace brevanto::utility {

class PrinterSettings;

class PresetStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* key = "printerPresets";
    static constexpr const char* backupKey = "printerPresetsBackup";

    // A store on the app's user defaults, or on the settings file given (a
    // second store on the same file reads what the first wrote, as the app
    // does after a restart).
    explicit PresetStore(const QString& settingsFile = {}, QObject* parent = nullptr);

    // The app's one store, made on first use.
    static PresetStore& shared();

    // In stored order.
    const std::vector<PrinterPreset>& presets() const { return presets_; }
    const PrinterPreset* preset(const QString& id) const;

    // Saves the printer's values under the name trimmed of blanks: over the
    // preset of that name in any letter case (at its place, keeping its id),
    // else at the end. A blank name saves nothing and returns false.
    bool savePreset(const QString& name, const PrinterSettings& printer);
    // Removes every preset with this id, then writes the list (also when
    // none had it).
    void deletePreset(const QString& id);

Q_SIGNALS:
    void presetsChanged();

private:
    void persist();
    QVariant read(const char* name) const;
    void write(const char* name, const QVariant& value);

    QString file_;
    std::vector<PrinterPreset> presets_;
    // What was stored when it did not decode, until it has been backed up.
    std::optional<QByteArray> unreadable_;
};

} // namespace brevanto::utility
