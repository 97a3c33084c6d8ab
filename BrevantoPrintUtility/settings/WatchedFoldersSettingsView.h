#pragma once
// The Watched Folders tab: the list of folders with its bar of buttons, and
// the form of the selected folder, bound to a WatchedFoldersController.
#include <QWidget>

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
};

} // namespace brevanto::utility
