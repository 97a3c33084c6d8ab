#pragma once
// The label sizes editor's state and operations on one printer: the typed
// entry (name, unit, width, height) or the chosen standard size of the
// printer's command set, adding either to the end of the printer's sizes,
// and deleting a size by identity. The model context is saved after every
// addition and deletion (a failed save is dropped: the change stays in the
// model and the next save writes it). Main thread only.
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "BrevantoPrinting/catalogue/PrinterModel.h"

namespace brevanto::utility {

class LabelSize;
class ModelContext;
class PrinterSettings;

class SizesController : public QObject {
    Q_OBJECT
public:
    // The state a fresh sheet starts with: no name, inches, 2.0 by 1.0 and
    // the first standard size.
    SizesController(PrinterSettings& printer, ModelContext& context, QObject* parent = nullptr);

    // Null once the printer is gone.
    PrinterSettings* printer() const { return printer_; }

    const QString& name() const { return name_; }
    void setName(const QString& name);
    // 0 millimetres, 1 inches.
    int unit() const { return unit_; }
    void setUnit(int unit);
    const QString& width() const { return width_; }
    void setWidth(const QString& width);
    const QString& height() const { return height_; }
    void setHeight(const QString& height);
    int presetIndex() const { return presetIndex_; }
    void setPresetIndex(int index);

    // The standard sizes of the printer's command set, asked afresh each
    // time; none when it has none.
    std::optional<std::vector<printing::NamedLabelSize>> presets() const;
    // The chosen standard size, when presetIndex lies inside the list.
    std::optional<printing::NamedLabelSize> chosenPreset() const;
    // The pop-up's items: the standard sizes' names, then "Custom…".
    QStringList presetOptions() const;
    // The chosen item's title; writing a title chooses the first standard
    // size of that name, any other text the typed entry.
    QString presetSelection() const;
    void setPresetSelection(const QString& title);
    static QString customTitle();

    // The typed entry in hundredths of a millimetre, when it may be added: a
    // name left after trimming, width and height numbers above 0 whose
    // hundredths are finite and fit 64 bits, small enough for a test label
    // at the printer's resolution.
    struct Entry {
        QString name;
        std::int64_t width = 0;
        std::int64_t height = 0;
    };
    std::optional<Entry> typedEntry() const;
    bool canAdd() const { return typedEntry().has_value(); }
    // Adds the typed entry and empties name, width and height; nothing when
    // canAdd is false.
    void addSize();
    // Adds a standard size as it is.
    void addPreset(const QString& name, std::int64_t width, std::int64_t height);
    // Removes this very size (not one of equal values) and deletes it.
    void deleteSize(LabelSize* size);

Q_SIGNALS:
    // Any of the typed entry, the unit or the choice changed.
    void stateChanged();

private:
    void append(LabelSize* size);
    void save();

    QPointer<PrinterSettings> printer_;
    QPointer<ModelContext> context_;
    QString name_;
    int unit_ = 1;
    // The first entry is typed text like any other, so it reads in the locale's decimals.
    QString width_ = QLocale().toString(2.0, 'f', 1);
    QString height_ = QLocale().toString(1.0, 'f', 1);
    int presetIndex_ = 0;
};

} // namespace brevanto::utility
