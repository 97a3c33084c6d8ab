#pragma once
// What every sheet and dialog of the app does, whichever area made it: it
// closes with the desktop's Close keys (Ctrl+W) as it does with Esc, the key
// cancelling it like its Cancel button; and a message box is titled with the
// app's display name, as the desktops show a program's alerts (its question
// is its text); a scroll area is no stop of its own for the keyboard: a
// screen reader could say nothing of it, and a sheet opened with the focus
// on its scroll area started on nothing (the controls inside take the keys,
// and Qt scrolls the one Tab reaches into view). One filter on the
// application; windows have their own Close Window action (HelpCommands).
#include <QObject>

namespace brevanto::utility {

class DialogConventions : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace brevanto::utility
