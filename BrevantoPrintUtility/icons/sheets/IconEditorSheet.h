#pragma once
// The printer icon editor sheet (480 × 640): a preview, then either the
// Symbol and Style cards and "Use a Custom Image…", or the Image card (and
// the Style card for a template image), and "Done". Every control writes
// straight into the printer's icon properties; "Done" writes the printer's
// icon files through the writer and closes the sheet (accepted). Open it
// with open(); the printer must outlive it (the sheet closes when it goes).
#include <QDialog>
#include <QList>
#include <QPointer>

#include "BrevantoPrintUtility/icons/sheets/IconEditorController.h"

class QColorDialog;
class QFileDialog;
class QFrame;
class QLabel;
class QPushButton;
class QSlider;

namespace brevanto::utility {

class CardGroup;
class CardToggleRow;
class SymbolPickerSheet;
class TileChoice;

class IconEditorSheet final : public QDialog {
    Q_OBJECT
public:
    IconEditorSheet(PrinterSettings& printer, PrinterIconWriter& writer, QWidget* parent = nullptr);

    IconEditorController& controller() { return controller_; }
    // While shown: the symbol picker over the editor, the colour panel of a
    // colour well, the open panel of "Use a Custom Image…".
    SymbolPickerSheet* symbolPicker() const;
    QColorDialog* colourPanel() const;
    QFileDialog* imagePanel() const;

private:
    struct ColourRow {
        QWidget* row = nullptr;
        QLabel* label = nullptr;
        QPushButton* well = nullptr;
    };
    ColourRow makeColourRow(IconEditorController::Colour which, const QString& objectName);
    void chooseColour(IconEditorController::Colour which);
    void chooseImage();
    void showPicker();
    void refresh();

    IconEditorController controller_;
    bool refreshing_ = false; // the slider's range and value set from the model
    QLabel* preview_ = nullptr;
    CardGroup* symbolCard_ = nullptr;
    QLabel* thumbnail_ = nullptr;
    QLabel* symbolText_ = nullptr;
    CardGroup* styleCard_ = nullptr;
    QList<TileChoice*> styles_;
    ColourRow symbolColour_;
    ColourRow background_;
    CardToggleRow* gradient_ = nullptr;
    ColourRow gradientTo_;
    QSlider* size_ = nullptr;
    CardToggleRow* shadow_ = nullptr;
    QPushButton* customImage_ = nullptr;
    CardGroup* imageCard_ = nullptr;
    CardToggleRow* imageTemplate_ = nullptr;
    QPointer<SymbolPickerSheet> picker_;
    QPointer<QColorDialog> colourPanel_;
    QPointer<QFileDialog> imagePanel_;
};

} // namespace brevanto::utility
