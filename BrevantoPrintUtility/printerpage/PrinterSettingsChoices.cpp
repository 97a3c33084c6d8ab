/*
 * Builds the contents of the settings pickers from the printer's current values. Each choices
 * function gathers pairs of title and value, and select() then looks for the stored value among
 * them. Makes and models go through names(), lists known in advance through fixed(), while
 * resolutions and operation modes assemble their entries from the catalogue model. The printer is
 * only read here, so building a picker never alters a stored value.
 */
#include "BrevantoPrintUtility/printerpage/PrinterSettingsChoices.h"

#include <cmath>

#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/model/EditionModels.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/ModelCapabilities.h"

namespace brevanto::utility {

namespace {

std::string str(const QString& s) { return s.toStdString(); }

// The comparison is exact, case included, and the first match wins. In the media list a stored
// "Gap" selects entry 0, while "gap" would leave selected at -1.
PickerChoices select(std::vector<Choice> entries, const QString& stored) {
    PickerChoices c;
    c.entries = std::move(entries);
    for (std::size_t i = 0; i < c.entries.size(); ++i)
        if (c.entries[i].value == stored) {
            c.selected = int(i);
            break;
        }
    return c;
}

// Names shown as the catalogue holds them, never translated.
PickerChoices names(const std::vector<std::string>& list, const QString& stored) {
    std::vector<Choice> entries;
    for (const std::string& n : list) entries.push_back({QString::fromStdString(n), QString::fromStdString(n)});
    PickerChoices c = select(std::move(entries), stored);
    c.enabled = c.entries.size() >= 2;
    // Set only when nothing matched, so the placeholder never competes with a selected entry.
    if (c.selected < 0) c.placeholder = stored;
    return c;
}

// Titles translated, values stored as the English words.
PickerChoices fixed(std::initializer_list<std::pair<const char*, const char*>> list, const QString& stored) {
    std::vector<Choice> entries;
    // Only the title is translated. The value is read as Latin-1, so keep it plain ASCII; a title
    // may hold other characters, such as the degree sign in "Flipped (180°)".
    for (const auto& [title, value] : list) entries.push_back({localised(title), QString::fromLatin1(value)});
    return select(std::move(entries), stored);
}

} // namespace

PickerChoices makeChoices(const PrinterSettings& printer) {
    return names(model::Edition::supportedModelsByVendor(), printer.make());
}

PickerChoices modelChoices(const PrinterSettings& printer) {
    return names(model::Edition::supportedModelsForVendor(str(printer.make())), printer.model());
}

PickerChoices resolutionChoices(const PrinterSettings& printer, bool resolutionCustom) {
    std::vector<Choice> entries;
    for (const auto& [x, y] : printing::PrinterModel::resolutionsFor(str(printer.make()), str(printer.model()))) {
        // Equal resolutions are shortened in the title only; the value always names both. 300 by
        // 300 gives "300 dpi" with w300h300, and 300 by 600 gives "300 × 600 dpi" with w300h600.
        const QString title = x == y ? localised("%lld dpi", x) : localised("%lld × %lld dpi", x, y);
        entries.push_back({title, QStringLiteral("w%1h%2").arg(x).arg(y)});
    }
    entries.push_back({localised("Custom…"), QStringLiteral("custom")});
    // An entry is selected only if resolutionTag() spells its result exactly like the values built
    // above, so the two formats must change together.
    return select(std::move(entries), resolutionTag(printer, resolutionCustom));
}

PickerChoices printHeadChoices(const PrinterSettings& printer) {
    // A printer with no head set is treated as None, so it too ends with no entry selected.
    const PrinterSettings::PrintHead head = printer.head().value_or(PrinterSettings::PrintHead::None);
    return fixed({{"Left", "Left"}, {"Right", "Right"}}, rawValue(head));
}

PickerChoices orientationChoices(const PrinterSettings& printer) {
    return fixed({{"Normal", "Normal"}, {"Flipped (180°)", "Flipped"}}, rawValue(printer.orientation()));
}

PickerChoices mediaSensingChoices(const PrinterSettings& printer) {
    return fixed({{"Die-cut (gap)", "Gap"}, {"Black mark", "BlackMark"}, {"Continuous", "Continuous"}},
                 printer.edgeSensing());
}

PickerChoices operationModeChoices(const PrinterSettings& printer) {
    // May be null for a make and model the catalogue lacks; "Tear off" is then the sole entry. The
    // four hardware tests match those in PrinterPreset::apply(), so a mode offered here is one a
    // preset can also set.
    const printing::PrinterModel* m = printing::PrinterModel::find(str(printer.make()), str(printer.model()));
    std::vector<Choice> entries{{localised("Tear off"), QStringLiteral("Tear")}};
    if (m && m->peeler) entries.push_back({localised("Peel off"), QStringLiteral("PeelOff")});
    if (m && m->rewinder) entries.push_back({localised("Rewind"), QStringLiteral("Rewind")});
    if (m && m->cutter) entries.push_back({localised("Cutter"), QStringLiteral("Cutter")});
    if (m && m->applicator) entries.push_back({localised("Applicator"), QStringLiteral("Applicator")});
    return select(std::move(entries), printer.operationMode());
}

PickerChoices cutterModeChoices(const PrinterSettings& printer) {
    return fixed({{"After job", "AfterJob"}, {"Every N labels", "EveryNLabels"}}, printer.cutterMode());
}

PickerChoices backfeedChoices(const PrinterSettings& printer) {
    return fixed({{"Default", "Default"}, {"Always", "Always"}, {"Never", "Never"}}, printer.backfeedMode());
}

qint64 sliderStoredValue(double position) {
    // Converting NaN or an infinity to an integer is undefined in C++, so these give 0.
    if (!std::isfinite(position)) return 0;
    return qint64(std::trunc(position));
}

QString speedDisplayText(qint64 speed) { return localised("%lld in/sec", speed); }

} // namespace brevanto::utility
