#pragma once
// The form of one print action, shown inline by the editor page: the type
// tiles, the name, the chosen type's fields and Cancel with "Add Action" or
// "Save Changes". Every control writes the controller's draft at once; only
// the primary button stores it. Switching types keeps the other types'
// values in the draft.
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

#include "BrevantoPrintUtility/actions/ActionDraft.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace brevanto::utility {

class ActionFileChooser;
class ActionsEditorController;
class StretchPopup;
class SymbolLabel;
class TileChoice;

class ActionFormView : public QWidget {
    Q_OBJECT
public:
    ActionFormView(ActionsEditorController* controller, std::shared_ptr<ActionFileChooser> chooser,
                   QWidget* parent = nullptr);

    TileChoice* typeTile(ActionType type) const { return tiles_.at(type); }
    QLineEdit* nameField() const { return name_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* primaryButton() const { return primary_; }
    // The fields of the chosen type, rebuilt when the type changes.
    QWidget* typeFields() const { return fields_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void rebuildFields();
    void layoutTiles();
    QLineEdit* lineField(const QString& objectName, const QString& placeholder, QString ActionDraft::*field);
    QPlainTextEdit* textEditor(const QString& objectName, QString ActionDraft::*field, bool monospaced);
    QWidget* pathRow(const QString& objectName, const QString& placeholder, QString ActionDraft::*field, bool folder);
    QWidget* statusRow(bool watermark);

    ActionsEditorController* controller_;
    std::shared_ptr<ActionFileChooser> chooser_;
    std::map<ActionType, TileChoice*> tiles_;
    QGridLayout* tileGrid_ = nullptr;
    int tileColumns_ = 0;
    bool shortcutTileShown_ = false;
    QLineEdit* name_ = nullptr;
    QVBoxLayout* fieldsHolder_ = nullptr;
    QWidget* fields_ = nullptr;
    std::optional<ActionType> fieldsType_;
    QPushButton* cancel_ = nullptr;
    QPushButton* primary_ = nullptr;
    // Bound fields of the current type's controls, brought up to date by sync().
    std::vector<std::pair<QPointer<QLineEdit>, QString ActionDraft::*>> lines_;
    std::vector<std::pair<QPointer<QPlainTextEdit>, QString ActionDraft::*>> texts_;
    std::vector<std::function<void()>> syncs_;
};

} // namespace brevanto::utility
