#pragma once
// A text field's edits however the user makes them: keys, paste, undo, or an
// assistive technology setting the text (screen readers and voice control
// set the whole text, which QLineEdit reports as textChanged, never as
// textEdited). The program's own writes go through showFieldText and are
// not reported back as edits.
//   onFieldEdited(name_, this, [this](const QString& t) { printer->setName(t); });
//   showFieldText(name_, printer->name());   // when the printer changed
#include <QString>

#include <functional>

class QLineEdit;
class QObject;

namespace brevanto::utility {

void onFieldEdited(QLineEdit* field, QObject* context, std::function<void(const QString&)> edited);
// For a field read when the user is done with it (Return, or leaving it):
// `committed` runs then, and at once when an assistive technology sets the
// whole text (there is no typing to wait for).
void onFieldCommitted(QLineEdit* field, QObject* context, std::function<void()> committed);
// Shows `text` unless the field already has it (the cursor stays where the
// user left it).
void showFieldText(QLineEdit* field, const QString& text);

} // namespace brevanto::utility
