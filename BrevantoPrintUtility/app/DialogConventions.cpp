/*
 * Watches the whole application's events through one filter. Polish and Show only adjust the
 * widget and let the event go on. A Close key in a visible dialog is consumed in two stages:
 * accepting the override makes Qt deliver it as a key press instead of a shortcut, and that key
 * press then rejects the dialog.
 */
#include "BrevantoPrintUtility/app/DialogConventions.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollArea>
#include <QWidget>

namespace brevanto::utility {

void DialogConventions::install() {
    auto* app = QCoreApplication::instance();
    if (!app || app->findChild<DialogConventions*>(QString(), Qt::FindDirectChildrenOnly)) return;
    app->installEventFilter(new DialogConventions(app));
}

bool DialogConventions::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Polish)
        if (auto* area = qobject_cast<QScrollArea*>(watched)) area->setFocusPolicy(Qt::NoFocus);
    if (type == QEvent::Show)
        if (auto* box = qobject_cast<QMessageBox*>(watched))
            box->setWindowTitle(QGuiApplication::applicationDisplayName());
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->matches(QKeySequence::Close)) return QObject::eventFilter(watched, event);
    // window() climbs from the focused control to its top-level widget; a window that is no dialog
    // fails the cast and keeps the key.
    auto* dialog = qobject_cast<QDialog*>(static_cast<QWidget*>(watched)->window());
    if (!dialog || !dialog->isVisible()) return QObject::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Taken as a key of the sheet, before any window's shortcut.
        event->accept();
        return true;
    }
    dialog->reject();
    return true;
}

} // namespace brevanto::utility
