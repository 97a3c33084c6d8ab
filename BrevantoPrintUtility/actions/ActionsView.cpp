/*
 * Draws the editor's page from the controller's state and rebuilds both cards whenever listChanged
 * arrives. Nothing is updated in place: rebuild() drops the rows and the form, then fillSection()
 * fills each card from the sorted actions, putting the form where the controller says it stands.
 * Buttons do not touch the page themselves; they call the controller, whose signal leads back to
 * rebuild(). Since that can happen inside a button's own click, old widgets are hidden at once but
 * deleted later.
 */
#include "BrevantoPrintUtility/actions/ActionsView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/mainwindow/pieces/Divider.h"
#include "BrevantoPrintUtility/actions/ActionFormView.h"
#include "BrevantoPrintUtility/actions/ActionSummary.h"
#include "BrevantoPrintUtility/actions/ActionsEditorController.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/model/ShownText.h"

namespace brevanto::utility {

namespace {

// The same words the controller keeps as the timing of a new action, so they can be compared with
// addingTiming() and passed to startAdding().
QString timingText(bool before) { return before ? QStringLiteral("before") : QStringLiteral("after"); }

// Empties a card. Only widgets placed directly in the layout are removed, so whatever is added to
// a card has to be a widget, not a bare nested layout.
void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the page at once; deleted once the click that led here is done.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller. Deleting it does not delete the widget it
        // held, which is why the widget is dealt with separately above.
        delete item;
    }
}

QFrame* divider() {
    auto* line = new Divider;
    line->setObjectName(QStringLiteral("actionDivider"));
    return line;
}

} // namespace

ActionsView::ActionsView(ActionsEditorController* controller, std::shared_ptr<ActionFileChooser> chooser,
                         QWidget* parent)
    : QScrollArea(parent), controller_(controller), chooser_(std::move(chooser)) {
    setObjectName(QStringLiteral("actionsView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("actionsPage"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* header = new PanelHeader(QStringLiteral("bolt.fill"), localised("Print Actions"),
                                   localised("Things to do before or after a label prints."));
    header->setObjectName(QStringLiteral("actionsHeader"));
    column->addWidget(header);
    before_ = new CardGroup(localised("Before Print Actions"), std::nullopt,
                            localised("Run in order before the job is printed (and before extraction)."));
    before_->setObjectName(QStringLiteral("beforeActionsCard"));
    after_ = new CardGroup(localised("After Print Actions"), std::nullopt, localised("Run in order after the job is printed."));
    after_->setObjectName(QStringLiteral("afterActionsCard"));
    column->addWidget(before_);
    column->addWidget(after_);
    // Takes up spare height, so that short cards stay at the top instead of being stretched.
    column->addStretch(1);
    setWidget(content);

    // Rows go with deleteLater(), so a row's own button may rebuild the list.
    connect(controller_, &ActionsEditorController::listChanged, this, &ActionsView::rebuild);
    // No signal has come yet, so the first rows are made by hand.
    rebuild();
}

// Null for an action the page does not show as a row, which includes the one being edited, as the
// form stands in its place.
QWidget* ActionsView::row(PrintAction* action) const { return rows_.value(action); }

void ActionsView::rebuild() {
    // The keys are plain pointers and may belong to actions deleted by now. They serve only for
    // lookup and are dropped before new rows are entered.
    rows_.clear();
    if (form_) {
        form_->hide();
        form_->setParent(nullptr);
        form_->deleteLater();
    }
    // A QPointer clears itself only on deletion, which is still to come here. Without this, form()
    // would go on giving the closed form when no new one opens.
    form_ = nullptr;
    fillSection(true);
    fillSection(false);
    // Shown now rather than on the layout's next turn, so the page never
    // shows a card without its rows.
    for (CardGroup* card : {before_, after_})
        for (int i = 0; i < card->contentLayout()->count(); ++i)
            if (QWidget* w = card->contentLayout()->itemAt(i)->widget(); w && isVisible()) w->show();
}

// Fills one card from top to bottom. Two actions with the second being edited give row, divider,
// form and the add button; two actions with a new one being added give row, divider, row, divider
// and form, without the button.
void ActionsView::fillSection(bool before) {
    CardGroup* card = before ? before_ : after_;
    QVBoxLayout* content = card->contentLayout();
    clear(content);
    const QString timing = timingText(before);
    const QList<PrintAction*> list = controller_->sortedActions(before);
    // An unset timing equals neither word, so this is false in both cards while nothing is being
    // added.
    const bool addingHere = controller_->addingTiming() == timing;
    // A card that is about to get the form is not called empty, even with no action stored.
    if (list.isEmpty() && !addingHere) {
        const QString text = before ? localised("No before-print actions") : localised("No after-print actions");
        auto* empty = new QLabel(text);
        empty->setObjectName(before ? QStringLiteral("noBeforeActionsLabel") : QStringLiteral("noAfterActionsLabel"));
        empty->setAccessibleName(text);
        setForeground(empty, ViewColour::secondary);
        content->addWidget(empty);
    }
    for (int i = 0; i < list.size(); ++i) {
        PrintAction* action = list[i];
        if (controller_->editingAction() == action) {
            form_ = new ActionFormView(controller_, chooser_);
            content->addWidget(form_);
        } else {
            content->addWidget(actionRow(action, list));
        }
        // A divider stands only between two entries; after the last row it is needed just when the
        // new action's form follows.
        if (i + 1 < list.size() || addingHere) content->addWidget(divider());
    }
    if (addingHere) {
        form_ = new ActionFormView(controller_, chooser_);
        content->addWidget(form_);
        (before ? addBefore_ : addAfter_) = nullptr;
        // This card has no add button while its form for a new action is open, and addButton()
        // gives null for it. The other card keeps its own.
        return;
    }
    auto* add = new QPushButton(localised("Add Action"));
    add->setObjectName(before ? QStringLiteral("addBeforeActionButton") : QStringLiteral("addAfterActionButton"));
    add->setAccessibleName(add->text());
    add->setIcon(symbolIcon(QStringLiteral("plus"), 13, ViewColour::text));
    // The timing is captured by value, as the click comes long after this function has returned.
    connect(add, &QPushButton::clicked, this, [this, timing] { controller_->startAdding(timing); });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch(1);
    // The button's layout is wrapped in a widget so that clear() finds it at the next rebuild; as
    // a bare layout it would leave the button behind on the page.
    auto* holder = new QWidget;
    holder->setLayout(addRow);
    addRow->setContentsMargins(0, 0, 0, 0);
    content->addWidget(holder);
    (before ? addBefore_ : addAfter_) = add;
}

QWidget* ActionsView::actionRow(PrintAction* action, const QList<PrintAction*>& list) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("actionRow"));
    rows_.insert(action, row);
    // Lets code that has only the row widget find its action.
    row->setProperty("action", QVariant::fromValue<QObject*>(action));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(6);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    auto* name = new QLabel(shownName(action->name()));
    name->setObjectName(QStringLiteral("actionName"));
    // Names are free text. By default a label guesses the format, and a name containing tags would
    // be shown as rich text.
    name->setTextFormat(Qt::PlainText);
    auto* summary = new QLabel(actionSummary(*action));
    summary->setObjectName(QStringLiteral("actionSummary"));
    summary->setTextFormat(Qt::PlainText);
    summary->setFont(textStyleFont(TextStyle::caption));
    setForeground(summary, ViewColour::secondary);
    labels->addWidget(name);
    labels->addWidget(summary);
    line->addLayout(labels, 1);
    // Clears itself when the action is deleted, so a click on a row not yet rebuilt does nothing
    // instead of reaching a dead object.
    QPointer<PrintAction> target = action;
    auto button = [&](const char* symbol, const QString& title, const QString& objectName, bool enabled,
                      std::function<void()> run, bool destructive = false) {
        auto* b = new QToolButton;
        b->setObjectName(objectName);
        b->setAutoRaise(true);
        b->setAccessibleName(title);
        b->setToolTip(plainToolTip(title));
        b->setIcon(symbolIcon(QString::fromLatin1(symbol), 14, destructive ? ViewColour::red : ViewColour::text));
        b->setEnabled(enabled);
        // Copies the pointer and the function, since both the helper and its arguments are gone by
        // the time of a click.
        connect(b, &QToolButton::clicked, this, [target, run] {
            if (target) run();
        });
        line->addWidget(b);
    };
    // Taken from the same list as the rows. It stays right after a move because the controller's
    // signal builds every row again.
    const ActionRowState state = actionRowState(action, list);
    button("chevron.up", localised("Move Up"), QStringLiteral("moveUpButton"), state.canMoveUp,
           [this, target] { controller_->moveAction(target, true); });
    button("chevron.down", localised("Move Down"), QStringLiteral("moveDownButton"), state.canMoveDown,
           [this, target] { controller_->moveAction(target, false); });
    button("pencil", localised("Edit"), QStringLiteral("editButton"), true,
           [this, target] { controller_->editAction(target); });
    button("trash", localised("Delete"), QStringLiteral("deleteButton"), true,
           [this, target] { controller_->deleteAction(target); }, true);
    return row;
}

} // namespace brevanto::utility
