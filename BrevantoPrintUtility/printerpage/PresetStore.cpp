/*
 * Keeps a list of presets in memory and stores it as one encoded value under a settings key. The
 * constructor loads that value, and savePreset() and deletePreset() change the list and pass it
 * whole to persist(). read() and write() choose the place: the user defaults when file_ is empty,
 * else the INI file it names.
 */
#include "BrevantoPrintUtility/printerpage/PresetStore.h"

#include <QSettings>

#include <algorithm>

#include "BrevantoPrintUtility/app/UserDefaults.h"
#include "BrevantoPrintUtility/model/UtilityLog.h"

namespace brevanto::utility {

PresetStore::PresetStore(const QString& settingsFile, QObject* parent) : QObject(parent), file_(settingsFile) {
    const QVariant stored = read(key);
    if (!stored.isValid() || stored.isNull()) return;
    const QByteArray data = stored.toByteArray();
    if (auto list = decodePresets(data)) presets_ = std::move(*list);
    else unreadable_ = data;
}

PresetStore& PresetStore::shared() {
    static PresetStore* store = new PresetStore; // lives until the app quits
    return *store;
}

// The pointer goes into the list itself, so a later save or delete can leave it dangling; use it
// at once or copy the preset.
const PrinterPreset* PresetStore::preset(const QString& id) const {
    auto it = std::find_if(presets_.begin(), presets_.end(), [&](const PrinterPreset& p) { return p.id == id; });
    return it == presets_.end() ? nullptr : &*it;
}

bool PresetStore::savePreset(const QString& name, const PrinterSettings& printer) {
    const QString trimmed = trimmedPresetName(name);
    if (trimmed.isEmpty()) return false;
    PrinterPreset preset = PrinterPreset::fromPrinter(trimmed, printer);
    auto same = std::find_if(presets_.begin(), presets_.end(), [&](const PrinterPreset& p) {
        return p.name.compare(trimmed, Qt::CaseInsensitive) == 0;
    });
    if (same != presets_.end()) {
        // Taken over before the old entry is overwritten, so an id that a menu already holds still
        // finds the preset.
        preset.id = same->id;
        *same = std::move(preset);
    } else {
        presets_.push_back(std::move(preset));
    }
    persist();
    Q_EMIT presetsChanged();
    return true;
}

void PresetStore::deletePreset(const QString& id) {
    const auto removed = std::erase_if(presets_, [&](const PrinterPreset& p) { return p.id == id; });
    persist();
    if (removed) Q_EMIT presetsChanged();
}

void PresetStore::persist() {
    const std::optional<QByteArray> data = encodePresets(presets_);
    // Nothing has been written yet, so a failed encoding leaves the stored value and the
    // unreadable bytes as they were.
    if (!data) return;
    if (unreadable_) {
        // Must come before the write to the main key below, which replaces these bytes.
        write(backupKey, *unreadable_);
        utilityLog(std::string("[Presets] The stored presets could not be read; kept them under \"") + backupKey +
                   "\" before saving the new list");
        unreadable_.reset();
    }
    write(key, *data);
}

QVariant PresetStore::read(const char* name) const {
    const QString k = QString::fromLatin1(name);
    if (file_.isEmpty()) return UserDefaults::value(k);
    return QSettings(file_, QSettings::IniFormat).value(k);
}

void PresetStore::write(const char* name, const QVariant& value) {
    const QString k = QString::fromLatin1(name);
    if (file_.isEmpty()) {
        UserDefaults::setValue(k, value);
        return;
    }
    QSettings s(file_, QSettings::IniFormat);
    s.setValue(k, value);
    s.sync();
}

} // namespace brevanto::utility
