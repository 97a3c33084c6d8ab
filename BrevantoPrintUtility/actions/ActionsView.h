#pragma once
// The print-action editor's page: the header, the "Before Print Actions" and
// "After Print Actions" cards with one row per stored action (name, summary,
// move up and down, edit, delete), and the action form, open in at most one
// place: in place of the row being edited or at the end of the card a new
// action is added to.
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include "BrevantoPrintUtility/actions/ActionFormView.h"

#include <memory>

class QPushButton;
class QVBoxLayout;

namespace brevanto::utility {

class ActionFileChooser;
class ActionFormView;
class ActionsEditorController;
class CardGroup;
class PrintAction;

class ActionsView : public QScrollArea {
    Q_OBJECT
public:
    ActionsView(ActionsEditorController* controller, std::shared_ptr<ActionFileChooser> chooser,
                QWidget* parent = nullptr);

    ActionsEditorController* controller() const { return controller_; }
    CardGroup* card(bool before) const { return before ? before_ : after_; }
    // The open form, or null.
    ActionFormView* form() const { return form_; }
    // The row of a stored action (its buttons are named "moveUpButton",
    // "moveDownButton", "editButton", "deleteButton").
    QWidget* row(PrintAction* action) const;
    QPushButton* addButton(bool before) const { return before ? addBefore_ : addAfter_; }

private:
    void rebuild();
    void fillSection(bool before);
    QWidget* actionRow(PrintAction* action, const QList<PrintAction*>& list);

    ActionsEditorController* controller_;
    std::shared_ptr<ActionFileChooser> chooser_;
    CardGroup* before_;
    CardGroup* after_;
    QPointer<ActionFormView> form_;
    QPointer<QPushButton> addBefore_;
    QPointer<QPushButton> addAfter_;
    QHash<PrintAction*, QPointer<QWidget>> rows_;
};

} // namespace brevanto::utility
