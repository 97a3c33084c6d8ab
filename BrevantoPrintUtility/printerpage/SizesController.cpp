/*
 * Holds what is being typed or chosen for a new label size and turns it into changes to one
 * printer's list. The setters record state and announce it with stateChanged, while typedEntry
 * judges the typed text afresh each time it is asked. Additions end in append and removals in
 * deleteSize; both replace the printer's whole list and then save. The printer is watched through
 * a QPointer, so once it is destroyed additions and deletions do nothing.
 */
#include "BrevantoPrintUtility/printerpage/SizesController.h"

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/LabelSizeRules.h"
#include "BrevantoPrintUtility/printerpage/ModelCapabilities.h"

namespace brevanto::utility {

SizesController::SizesController(PrinterSettings& printer, ModelContext& context, QObject* parent)
    : QObject(parent), printer_(&printer), context_(&context) {}

void SizesController::setName(const QString& name) {
    // Writing back the same text emits nothing, so a listener that answers stateChanged by filling
    // the fields cannot start a loop. The other setters keep the same rule.
    if (name_ == name) return;
    name_ = name;
    Q_EMIT stateChanged();
}

void SizesController::setUnit(int unit) {
    if (unit_ == unit) return;
    unit_ = unit;
    Q_EMIT stateChanged();
}

void SizesController::setWidth(const QString& width) {
    if (width_ == width) return;
    width_ = width;
    Q_EMIT stateChanged();
}

void SizesController::setHeight(const QString& height) {
    if (height_ == height) return;
    height_ = height;
    Q_EMIT stateChanged();
}

void SizesController::setPresetIndex(int index) {
    if (presetIndex_ == index) return;
    presetIndex_ = index;
    Q_EMIT stateChanged();
}

std::optional<std::vector<printing::NamedLabelSize>> SizesController::presets() const {
    if (!printer_) return std::nullopt;
    return printing::PrinterModel::standardLabelSizes(printer_->language().toStdString());
}

std::optional<printing::NamedLabelSize> SizesController::chosenPreset() const {
    const auto list = presets();
    // A negative index stands for the typed entry. An index past the end, say 7 when the command
    // set now has five sizes, also gives none instead of reading outside the list.
    if (!list || presetIndex_ < 0 || std::size_t(presetIndex_) >= list->size()) return std::nullopt;
    return (*list)[std::size_t(presetIndex_)];
}

QString SizesController::customTitle() { return localised("Custom") + QChar(0x2026); }

QStringList SizesController::presetOptions() const {
    QStringList out;
    // Without a list the result stays empty: there is no custom item either.
    if (const auto list = presets()) {
        for (const printing::NamedLabelSize& s : *list) out << QString::fromStdString(s.name);
        out << customTitle();
    }
    return out;
}

QString SizesController::presetSelection() const {
    if (const auto chosen = chosenPreset()) return QString::fromStdString(chosen->name);
    return customTitle();
}

void SizesController::setPresetSelection(const QString& title) {
    // Stays -1 unless a name matches, which is how the custom title leads to the typed entry.
    int index = -1;
    if (const auto list = presets()) {
        for (std::size_t i = 0; i < list->size(); ++i)
            if (QString::fromStdString((*list)[i].name) == title) {
                index = int(i);
                break;
            }
    }
    setPresetIndex(index);
}

std::optional<SizesController::Entry> SizesController::typedEntry() const {
    if (!printer_) return std::nullopt;
    Entry entry;
    entry.name = trimmedSizeName(name_);
    if (entry.name.isEmpty()) return std::nullopt;
    const auto w = parseTypedNumber(width_);
    const auto h = parseTypedNumber(height_);
    // Not-a-number fails both comparisons.
    if (!w || !h || !(*w > 0) || !(*h > 0)) return std::nullopt;
    // With inches chosen, 2 by 1 becomes 5080 by 2540 hundredths of a millimetre.
    const auto width = hundredthsOf(*w, unit_);
    const auto height = hundredthsOf(*h, unit_);
    if (!width || !height) return std::nullopt;
    if (!fitsTestLabel(*width, *height, horizontalResolution(*printer_), verticalResolution(*printer_)))
        return std::nullopt;
    entry.width = *width;
    entry.height = *height;
    return entry;
}

void SizesController::addSize() {
    const auto entry = typedEntry();
    if (!entry) return;
    append(new LabelSize(entry->name, entry->width, entry->height));
    // Cleared directly instead of through the setters, so one stateChanged covers all three. The
    // unit and the preset choice stay for the next size.
    name_.clear();
    width_.clear();
    height_.clear();
    Q_EMIT stateChanged();
}

void SizesController::addPreset(const QString& name, std::int64_t width, std::int64_t height) {
    append(new LabelSize(name, width, height));
}

// Takes ownership of size: it is deleted here when the printer is gone, otherwise handed over with
// the new list. Equal sizes are not looked for, so adding the same standard size twice appends two
// entries.
void SizesController::append(LabelSize* size) {
    if (!printer_) {
        delete size;
        return;
    }
    QList<LabelSize*> sizes = printer_->sizes();
    sizes.append(size);
    printer_->setSizes(sizes);
    save();
}

void SizesController::deleteSize(LabelSize* size) {
    if (!printer_ || !size) return;
    QList<LabelSize*> sizes = printer_->sizes();
    // A size that is not in this printer's list ends here, with nothing changed or saved.
    if (sizes.removeAll(size) == 0) return;
    // Leaving the list deletes the size from the store at the next save.
    printer_->setSizes(sizes);
    save();
}

void SizesController::save() {
    if (context_) (void)context_->save();
}

} // namespace brevanto::utility
