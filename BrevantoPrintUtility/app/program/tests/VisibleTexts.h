#pragma once
// The texts a window shows a person, with what shows each one ("label
// helpTitle"): its title, labels, buttons, group titles, placeholders, tabs,
// choices, list rows, tool tips, accessible names and its menus. Hidden
// widgets and Qt's own standard dialog buttons (translated by Qt) are left out.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QWidget>

#include <vector>

namespace brevanto::utility::test {

inline QString plain(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// The visible texts of a window and what shows them ("label helpTitle").
struct Seen {
    QString where;
    QString text;
};

inline void addText(std::vector<Seen>& out, const QObject* w, const char* what, const QString& text) {
    if (!text.trimmed().isEmpty()) out.push_back({QString::fromLatin1(what) + QLatin1Char(' ') + w->objectName(), text});
}

inline void addMenu(std::vector<Seen>& out, const QList<QAction*>& actions, const QObject* owner) {
    for (QAction* a : actions) {
        if (!a->isVisible() || a->isSeparator()) continue;
        addText(out, owner, "menu item", QString(a->text()).remove(QLatin1Char('&')));
        if (a->menu()) addMenu(out, a->menu()->actions(), a->menu());
    }
}

inline std::vector<Seen> visibleTexts(QWidget* window) {
    std::vector<Seen> out;
    addText(out, window, "window title", window->windowTitle());
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        if (!w->isVisible()) continue;
        // Qt's own standard buttons follow Qt's translations, not the app's.
        if (auto* box = qobject_cast<QDialogButtonBox*>(w->parentWidget()))
            if (auto* b = qobject_cast<QAbstractButton*>(w); b && box->standardButton(b) != QDialogButtonBox::NoButton)
                continue;
        addText(out, w, "accessible name of", w->accessibleName());
        addText(out, w, "tool tip of", plain(w->toolTip()));
        if (auto* l = qobject_cast<QLabel*>(w)) addText(out, w, "label", plain(l->text(), l->textFormat()));
        if (auto* b = qobject_cast<QAbstractButton*>(w)) addText(out, w, "button", QString(b->text()).remove(QLatin1Char('&')));
        if (auto* g = qobject_cast<QGroupBox*>(w)) addText(out, w, "group", g->title());
        if (auto* e = qobject_cast<QLineEdit*>(w)) addText(out, w, "placeholder", e->placeholderText());
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) addText(out, w, "tab", t->tabText(i));
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) addText(out, w, "choice", c->itemText(i));
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model())
            for (int r = 0; r < v->model()->rowCount(); ++r) {
                addText(out, w, "row", v->model()->index(r, 0).data(Qt::DisplayRole).toString());
                addText(out, w, "row's accessible text", v->model()->index(r, 0).data(Qt::AccessibleTextRole).toString());
            }
        if (auto* bar = qobject_cast<QMenuBar*>(w)) addMenu(out, bar->actions(), bar);
    }
    return out;
}

} // namespace brevanto::utility::test
