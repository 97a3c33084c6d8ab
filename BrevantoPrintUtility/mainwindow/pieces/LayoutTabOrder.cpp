#include "BrevantoPrintUtility/mainwindow/pieces/LayoutTabOrder.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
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

bool isStop(const QWidget* w) {
    // A scroll area of widgets is their frame: the widgets are the stops.
    if (qobject_cast<const QScrollArea*>(w)) return false;
    return !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled();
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
        if (w != root_ && isStop(w)) stops.push_back(w);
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
