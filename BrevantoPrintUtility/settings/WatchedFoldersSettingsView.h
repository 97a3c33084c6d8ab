#pragma once
// The Watched Folders tab: the list of folders with its bar of buttons, and
// the form of the selected folder, bound to a WatchedFoldersController.
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;

namespace brevanto::utility {

class CardToggleRow;
class ListBarButton;
class WatchedFoldersController;

class WatchedFoldersSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit WatchedFoldersSettingsView(WatchedFoldersController* controller = nullptr, QWidget* parent = nullptr);
    WatchedFoldersController& controller() { return *controller_; }
    // The open "Choose…" dialog, while one is open.
    QFileDialog* folderDialog() const { return dialog_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildList();
    void setRow(int index);
    void showSelection();
    void syncForm();
    // Writes what is typed in the path and DPI fields into the folder the
    // form shows: a field commits as its focus leaves, which may come after
    // the selection moved on, and the form is refilled as it does.
    void commitTypedFields();
    void chooseFolder();

    WatchedFoldersController* controller_;
    QListWidget* list_;
    ListBarButton* remove_;
    QStackedWidget* detail_;
    QLabel* problem_;
    // The form's controls.
    CardToggleRow* enabled_;
    QLineEdit* path_;
    QComboBox* printer_;
    CardToggleRow* allowPDF_;
    QWidget* mediaRow_;
    QComboBox* media_;
    CardToggleRow* translate_;
    QWidget* fromRow_;
    QLineEdit* fromDPI_;
    QLabel* resolution_;
    CardToggleRow* notify_;
    QComboBox* after_;
    QFileDialog* dialog_ = nullptr;
    bool syncing_ = false;
    // The folder whose values the form holds.
    std::optional<QString> formFolder_;
};

} // namespace brevanto::utility
