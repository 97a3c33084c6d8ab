#pragma once
// The label sizes editor sheet (at least 480 × 440): the header, "Add a
// Size" with the command set's standard sizes in a pop-up (DYMO, Brother)
// or the typed entry (name, mm or inches, width and height), and the list
// of the printer's sizes, each with a delete button. Every addition and
// deletion is stored at once; there is no cancel, "Done" closes it. Open it
// with open().
#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace brevanto::utility {

class CardGroup;
class LabelSize;
class ModelContext;
class PrinterSettings;
class SizesController;
class StretchPopup;
class TileChoice;

class SizesSheet : public QDialog {
    Q_OBJECT
public:
    SizesSheet(PrinterSettings& printer, ModelContext& context, QWidget* parent = nullptr);

    SizesController& controller() const { return *controller_; }

    QWidget* presetPanel() const { return presetPanel_; }
    StretchPopup* presetPicker() const { return presetPicker_; }
    QWidget* presetRow() const { return presetRow_; }
    QLabel* presetSizeLabel() const { return presetSize_; }
    QPushButton* addPresetButton() const { return addPreset_; }
    QWidget* typedPanel() const { return typedPanel_; }
    QLineEdit* nameField() const { return name_; }
    TileChoice* millimetreTile() const { return millimetres_; }
    TileChoice* inchTile() const { return inches_; }
    QLineEdit* widthField() const { return width_; }
    QLineEdit* heightField() const { return height_; }
    QPushButton* addSizeButton() const { return addSize_; }
    QLabel* noSizesLabel() const { return noSizes_; }
    // The rows of the list, in order, and each row's delete button.
    QList<QWidget*> sizeRows() const { return rows_; }
    QPushButton* deleteButton(int row) const;
    QPushButton* doneButton() const { return done_; }

private:
    void refresh();
    void rebuildList();

    SizesController* controller_;
    QPointer<PrinterSettings> printer_;
    QWidget* presetPanel_;
    StretchPopup* presetPicker_;
    QWidget* presetRow_;
    QLabel* presetSize_;
    QPushButton* addPreset_;
    QWidget* typedPanel_;
    QLineEdit* name_;
    TileChoice* millimetres_;
    TileChoice* inches_;
    QLabel* widthSuffix_;
    QLabel* heightSuffix_;
    QLineEdit* width_;
    QLineEdit* height_;
    QPushButton* addSize_;
    CardGroup* list_;
    QLabel* noSizes_;
    QVBoxLayout* rowColumn_;
    QList<QWidget*> rows_;
    QList<LabelSize*> shownSizes_;
    QPushButton* done_;
};

} // namespace brevanto::utility
