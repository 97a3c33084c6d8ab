#pragma once
// A sheet's own buttons as the running desktop lays out a dialog's buttons:
// a QDialogButtonBox puts them in the order the platform theme gives for
// their roles (GNOME ends with the accepting button, other desktops put it
// before Cancel), and the one named the default is what Enter presses from
// any field of the sheet. The callers keep their own connections to the
// buttons' clicked signals; the box only places them.
#include <QDialogButtonBox>

#include <initializer_list>

class QPushButton;

namespace brevanto::utility {

struct DialogButton {
    QPushButton* button;
    QDialogButtonBox::ButtonRole role;
};

// The box, named "dialogButtons", holding `buttons` under their roles; each
// button presses with Enter while it has the focus, and `defaultButton`
// (one of them, or null for none) while a field has it.
QDialogButtonBox* dialogButtonBox(std::initializer_list<DialogButton> buttons, QPushButton* defaultButton);

} // namespace brevanto::utility
