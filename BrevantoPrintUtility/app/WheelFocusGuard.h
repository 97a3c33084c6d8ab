#pragma once
// The mouse wheel over a closed combo box, a slider or a number field inside
// a scrolling page scrolls the page; such a control takes the wheel only
// once it has the keyboard focus. Otherwise scrolling down a page through a
// picker changes the setting under the pointer (a printer's protocol or
// model) without a word. One filter on the application covers every page,
// sheet and window; it also lowers the controls' wheel focus to strong
// focus, so that the wheel alone never gives them the focus.
#include <QObject>

class QWidget;

namespace brevanto::utility {

class WheelFocusGuard : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application once; later calls do nothing.
    static void install();

    // The control a wheel over `widget` would change (the widget, or the
    // combo box or number field whose editor it is); none for other widgets.
    static QWidget* wheelControl(QObject* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace brevanto::utility
