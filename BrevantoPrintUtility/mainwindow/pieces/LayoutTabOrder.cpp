#include "BrevantoPrintUtility/mainwindow/pieces/LayoutTabOrder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>

#include <algorithm>
#include <set>

namespace brevanto::utility {

namespace {

// The buttons of the exclusive choice `w` is one of (radio buttons, a
// choice of tiles); empty when it is none.
QList<QAbstractButton*> exclusiveChoice(const QWidget* w) {
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    if (!button || !button->isCheckable()) return {};
    if (QButtonGroup* group = button->group()) {
        // A group of switches that are not one choice is no choice either.
        if (group->exclusive() || button->autoExclusive()) return group->buttons();
        return {};
    }
    if (!button->autoExclusive() || !button->parentWidget()) return {};
    QList<QAbstractButton*> siblings;
    for (QAbstractButton* b : button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (b->autoExclusive() && !b->group()) siblings << b;
    return siblings;
}

bool takesTab(const QWidget* w) {
    // Qt itself takes Tab away from the other buttons of a button group (a
    // choice or not) once one has had the focus: such a button is a stop
    // whatever Qt left it.
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    const bool grouped = button && button->isCheckable() && (button->group() || button->autoExclusive());
    const Qt::FocusPolicy needed = grouped ? Qt::ClickFocus : Qt::TabFocus;
    return (w->focusPolicy() & needed) == needed;
}

bool isStop(const QWidget* w) {
    // A scroll area of widgets is their frame: the widgets are the stops.
    if (qobject_cast<const QScrollArea*>(w)) return false;
    return !w->focusProxy() && takesTab(w) && w->isEnabled();
}

// Controls whose children are parts of the control, never stops of their own.
bool isComposite(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

class Walk {
public:
    explicit Walk(QWidget* root) : root_(root) {}

    void widget(QWidget* w) {
        if (!seen_.insert(w).second) return;
        if (w != root_ && (w->isWindow() || !w->isVisibleTo(root_))) return;
        if (w != root_ && isStop(w)) {
            if (QWidget* entry = choiceEntry(w)) stops.push_back(entry);
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            // Only the widgets standing on the current row follow the list.
            if (QWidget* onRow = view->indexWidget(view->currentIndex())) widget(onRow);
            return;
        }
        if (isComposite(w) && !w->focusProxy()) return;
        if (w != root_ && isStop(w) && !qobject_cast<QAbstractScrollArea*>(w)) return;
        if (QLayout* l = w->layout()) layout(l);
        // What no layout places (a scroll area's content, tiles placed by
        // hand) comes in the order of the children.
        for (QObject* child : w->children())
            if (auto* c = qobject_cast<QWidget*>(child)) widget(c);
    }

    void layout(QLayout* l) {
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem* item = l->itemAt(i);
            if (QWidget* w = item->widget()) widget(w);
            else if (QLayout* inner = item->layout()) layout(inner);
        }
    }

    std::vector<QWidget*> stops;

private:
    // A choice is one stop, where the first of its buttons stands: the
    // chosen button, else the one the keyboard is on, else that first one
    // (as Tab enters a group of radio buttons). Null for the others of a
    // choice; `w` itself for any other control.
    QWidget* choiceEntry(QWidget* w) {
        const QList<QAbstractButton*> choice = exclusiveChoice(w);
        if (choice.isEmpty()) return w;
        QAbstractButton* entry = nullptr;
        QAbstractButton* withFocus = nullptr;
        for (QAbstractButton* b : choice) {
            if (b != w) seen_.insert(b);
            if (!b->isVisibleTo(root_) || !b->isEnabled()) continue;
            if (b->isChecked() && !entry) entry = b;
            if (b->hasFocus()) withFocus = b;
        }
        if (entry && entry != w && !isStop(entry)) entry = nullptr;
        return entry ? entry : withFocus ? withFocus : w;
    }

    QWidget* root_;
    std::set<QWidget*> seen_;
};

// Whether the focused control keeps Tab for itself.
bool keepsTab(QWidget* focus) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focus)) return !edit->tabChangesFocus();
    if (auto* edit = qobject_cast<QTextEdit*>(focus)) return !edit->tabChangesFocus();
    if (auto* view = qobject_cast<QAbstractItemView*>(focus)) return view->tabKeyNavigation();
    return false;
}

// Qt's own dialogs keep Qt's order.
bool ownWindow(QWidget* window) {
    if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) return false;
    for (const char* qtDialog : {"QFileDialog", "QMessageBox", "QColorDialog", "QFontDialog", "QInputDialog",
                                 "QProgressDialog", "QErrorMessage"})
        if (window->inherits(qtDialog)) return false;
    return true;
}

class TabFilter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool backtab = key->key() == Qt::Key_Backtab ||
                             (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (!backtab && key->key() != Qt::Key_Tab) return false;
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        QWidget* focus = QApplication::focusWidget();
        if (!focus || watched != focus || keepsTab(focus)) return false;
        QWidget* window = focus->window();
        if (!ownWindow(window)) return false;
        const std::vector<QWidget*> stops = layoutTabStops(window);
        if (stops.empty()) return false;
        auto at = std::find(stops.begin(), stops.end(), focus);
        if (at == stops.end()) {
            // A button of a choice that is not its entry (the keyboard
            // moved on from the chosen one): the choice's stop.
            const QList<QAbstractButton*> choice = exclusiveChoice(focus);
            at = std::find_if(stops.begin(), stops.end(), [&choice](QWidget* s) {
                return std::any_of(choice.begin(), choice.end(), [s](QAbstractButton* b) { return b == s; });
            });
        }
        if (at == stops.end()) {
            // A part of a stop (a pop-up's field): the stop it is part of.
            at = std::find_if(stops.begin(), stops.end(), [focus](QWidget* s) { return s->isAncestorOf(focus); });
        }
        QWidget* next = nullptr;
        if (at == stops.end()) {
            next = backtab ? stops.back() : stops.front();
        } else {
            const std::size_t i = std::size_t(at - stops.begin());
            next = stops[backtab ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size()];
        }
        next->setFocus(backtab ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        for (QWidget* p = next->parentWidget(); p; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p)) scroll->ensureWidgetVisible(next);
        return true;
    }
};

} // namespace

std::vector<QWidget*> layoutTabStops(QWidget* root) {
    Walk walk(root);
    walk.widget(root);
    return std::move(walk.stops);
}

void installLayoutTabOrder() {
    static TabFilter* filter = [] {
        auto* f = new TabFilter(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    (void)filter;
}

} // namespace brevanto::utility
