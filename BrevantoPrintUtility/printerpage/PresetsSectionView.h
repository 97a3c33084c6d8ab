#pragma once
// The Presets section: "Apply Preset" and "Delete Preset" menus of the
// user's presets (disabled while there are none) and "Save as Preset…",
// which opens the page's prompt for a name. The presets are the app's one
// PresetStore, so every printer's page lists the same ones.
#include <QDialog>
#include <QPointer>

#include "BrevantoPrintUtility/printerpage/FormSection.h"

class QLineEdit;
class QMenu;
class QPushButton;

namespace brevanto::utility {

// The "Save as Preset" prompt: a name field, Save and Cancel. It only
// reports; the page's state decides when it shows.
class SavePresetDialog : public QDialog {
    Q_OBJECT
public:
    explicit SavePresetDialog(QWidget* parent = nullptr);
    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QLineEdit* name_;
    QPushButton* save_;
    QPushButton* cancel_;
};

class PresetsSectionView : public FormSection {
    Q_OBJECT
public:
    explicit PresetsSectionView(PrinterPageController& page, QWidget* parent = nullptr);

    QPushButton* applyButton() const { return apply_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* deleteButton() const { return delete_; }
    // The prompt while it is open, else null.
    SavePresetDialog* savePrompt() const { return prompt_; }

protected:
    void update() override;

private:
    void fillMenus();
    void syncPrompt();

    QPushButton* apply_;
    QPushButton* save_;
    QPushButton* delete_;
    QMenu* applyMenu_;
    QMenu* deleteMenu_;
    QPointer<SavePresetDialog> prompt_;
    // What the menus list now: id and name of each preset.
    std::vector<std::pair<QString, QString>> listed_;
};

} // namespace brevanto::utility
