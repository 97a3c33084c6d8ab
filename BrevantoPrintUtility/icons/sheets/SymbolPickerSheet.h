#pragma once
// The symbol picker sheet (620 × 560): libraries on the left, a search field,
// the Filled choice and "Done" on top, the grid of glyphs and their count.
// Clicking a glyph chooses its reference and closes the sheet (accepted);
// "Done" closes it without a choice (rejected). Open it with open().
#include <QDialog>
#include <QHash>

#include <optional>

#include "BrevantoPrintUtility/icons/sheets/SymbolPickerController.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace brevanto::utility {

class SymbolGlyphDelegate;

class SymbolPickerSheet final : public QDialog {
    Q_OBJECT
public:
    SymbolPickerSheet(const QString& selection, QWidget* parent = nullptr);

    SymbolPickerController& controller() { return controller_; }
    // The reference chosen, once a glyph was clicked.
    const std::optional<QString>& chosen() const { return chosen_; }

    QListView* grid() const { return grid_; }

private:
    void showLibrary();
    void showCount();

    SymbolPickerController controller_;
    std::optional<QString> chosen_;
    QHash<QString, QPushButton*> libraryButtons_;
    QButtonGroup* libraryGroup_ = nullptr;
    QLineEdit* search_ = nullptr;
    QCheckBox* filled_ = nullptr;
    QPushButton* done_ = nullptr;
    QListView* grid_ = nullptr;
    SymbolGlyphDelegate* delegate_ = nullptr;
    QLabel* count_ = nullptr;
};

} // namespace brevanto::utility
