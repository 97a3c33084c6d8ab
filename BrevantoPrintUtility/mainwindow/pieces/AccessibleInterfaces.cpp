#include "BrevantoPrintUtility/mainwindow/pieces/AccessibleInterfaces.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QButtonGroup>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace brevanto::utility {

namespace {

// A pop-up named as its row names it. Its children are Qt's: the list of
// its items (which opens with the pop-up) and, when editable, its field.
class LabelledComboAccessible final : public QAccessibleWidget {
public:
    explicit LabelledComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {
        // A screen reader reads a closed pop-up's value as the selected item
        // of its list, which Qt selects only as the list opens: until then
        // the pop-up seemed to have no value, and a choice made with the
        // arrow keys was never heard. Selected as the choice changes and
        // again whenever the list is asked for (a caller may set the
        // current item with its signals blocked).
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { selectCurrentItem(combo); });
        selectCurrentItem(combo);
    }

    int childCount() const override { return combo()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) {
            selectCurrentItem(combo());
            return QAccessible::queryAccessibleInterface(combo()->view());
        }
        if (index == 1 && combo()->lineEdit()) return QAccessible::queryAccessibleInterface(combo()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (child->object() == combo()->view()) return 0;
        if (combo()->lineEdit() && child->object() == combo()->lineEdit()) return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (QLineEdit* field = combo()->lineEdit(); field && field->isVisible() &&
                                                    QRect(field->mapToGlobal(QPoint(0, 0)), field->size()).contains(x, y))
            return QAccessible::queryAccessibleInterface(field);
        return nullptr;
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            // The accessible name, else the label's whose buddy it is;
            // never the current title, which is the value.
            return QAccessibleWidget::text(QAccessible::Name);
        case QAccessible::Value:
            if (QLineEdit* field = combo()->lineEdit()) return field->text();
            return combo()->currentText();
        default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view()->isVisible();
        s.collapsed = !s.expanded;
        s.editable = combo()->isEditable();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (!combo()->isEnabled()) return;
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }

    static void selectCurrentItem(QComboBox* combo) {
        QItemSelectionModel* selection = combo->view() ? combo->view()->selectionModel() : nullptr;
        if (!selection || combo->view()->isVisible()) return;
        const QModelIndex current =
            combo->model()->index(combo->currentIndex(), combo->modelColumn(), combo->rootModelIndex());
        if (!current.isValid()) {
            if (selection->hasSelection()) selection->clear();
        } else if (selection->currentIndex() != current || !selection->isSelected(current) ||
                   selection->selectedIndexes().size() != 1) {
            selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        }
    }
};

// A tool button: a radio button when it is one of a choice (checkable, in
// an exclusive group or auto-exclusive), where Qt makes every checkable
// tool button a check box. Decided as it is asked, not once: Qt makes a
// button's interface as soon as the button is named, before it is made
// checkable and put in its group.
class ToolButtonAccessible final : public QAccessibleWidget {
public:
    explicit ToolButtonAccessible(QToolButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::Role role() const override {
        const QToolButton* b = button();
        if (b->menu()) return QAccessible::ButtonMenu;
        if (!b->isCheckable()) return QAccessible::Button;
        return b->autoExclusive() || (b->group() && b->group()->exclusive()) ? QAccessible::RadioButton
                                                                            : QAccessible::CheckBox;
    }
    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = button()->text().isEmpty() ? button()->toolTip() : button()->text();
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        s.hasPopup = button()->menu() != nullptr;
        return s;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (button()->menu()) names << showMenuAction();
        if (button()->popupMode() != QToolButton::InstantPopup || !button()->menu()) names << pressAction();
        if (button()->isCheckable()) names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (!button()->isEnabled()) return;
        if (action == showMenuAction() && button()->menu()) button()->showMenu();
        else if (action == pressAction() || action == toggleAction()) button()->click();
        else QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }
};

QAccessibleInterface* appInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("QToolButton")) {
        if (auto* b = qobject_cast<QToolButton*>(object)) return new ToolButtonAccessible(b);
        return nullptr;
    }
    if (className == QLatin1String("QComboBox")) {
        if (auto* combo = qobject_cast<QComboBox*>(object)) return new LabelledComboAccessible(combo);
        return nullptr;
    }
    // Only a plain QWidget made a window: dialogs, main windows and popups
    // have interfaces of their own.
    if (className == QLatin1String("QWidget") && object->metaObject() == &QWidget::staticMetaObject) {
        auto* w = static_cast<QWidget*>(object);
        if (w->isWindow() && w->windowType() == Qt::Window) return new QAccessibleWidget(w, QAccessible::Window);
    }
    return nullptr;
}

} // namespace

void installAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(appInterface);
        return true;
    }();
    (void)installed;
}

} // namespace brevanto::utility
