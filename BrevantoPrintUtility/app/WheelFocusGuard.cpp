/*
 * Filters the application's events for two types: at polish it lowers the focus policy of value
 * controls, and on a wheel event it redirects the wheel from an unfocused control to the scroll
 * areas around it. wheelControl() decides in both cases which control the event belongs to.
 */
#include "BrevantoPrintUtility/app/WheelFocusGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace brevanto::utility {

namespace {

bool takesTheWheel(const QObject* o) {
    // Tested first because QScrollBar is itself a QAbstractSlider and would match below.
    if (qobject_cast<const QScrollBar*>(o)) return false; // what the page scrolls with
    return qobject_cast<const QComboBox*>(o) || qobject_cast<const QAbstractSpinBox*>(o) ||
           qobject_cast<const QAbstractSlider*>(o);
}

bool focused(const QWidget* control) {
    const QWidget* focus = QApplication::focusWidget();
    // Focus in a child counts too, such as in an editor inside the control.
    return focus && (focus == control || control->isAncestorOf(focus));
}

} // namespace

void WheelFocusGuard::install() {
    auto* app = QCoreApplication::instance();
    if (!app || app->findChild<WheelFocusGuard*>(QString(), Qt::FindDirectChildrenOnly)) return;
    app->installEventFilter(new WheelFocusGuard(app));
}

QWidget* WheelFocusGuard::wheelControl(QObject* widget) {
    if (!widget || !widget->isWidgetType()) return nullptr;
    if (takesTheWheel(widget)) return static_cast<QWidget*>(widget);
    // The line edit of a number field or of an editable combo box.
    QObject* parent = widget->parent();
    // Only combo boxes and number fields have an editor as a child, so a slider parent is ruled
    // out.
    if (parent && !qobject_cast<QAbstractSlider*>(parent) && takesTheWheel(parent)) return static_cast<QWidget*>(parent);
    return nullptr;
}

bool WheelFocusGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish) {
        // An inner editor's polish event also leads to its parent control; comparing with watched
        // limits the change to the control's own polish.
        if (QWidget* control = wheelControl(watched); control == watched && control->focusPolicy() == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel) return false;
    QWidget* control = wheelControl(watched);
    if (!control || focused(control)) return false;
    // The nearest scroll area that can still move takes the wheel, as if the
    // control were not there.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // Set by an enclosing area even if none accepts the wheel, so at the end of a page the control
    // still does not get it.
    bool inScrollArea = false;
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        // A control outside the viewport does not move with that area's content, so the search
        // goes on outwards.
        if (!area || !area->viewport()->isAncestorOf(control)) continue;
        inScrollArea = true;
        QWidget* viewport = area->viewport();
        // The local position is worked out again for the viewport; the global one stays.
        QWheelEvent passed(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                           wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                           wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
        passed.setTimestamp(wheel->timestamp());
        QCoreApplication::sendEvent(viewport, &passed);
        // An area that leaves the event unaccepted passes the turn to the next one out.
        if (passed.isAccepted()) break;
    }
    // Outside a scrolling page the control keeps its wheel.
    return inScrollArea;
}

} // namespace brevanto::utility
