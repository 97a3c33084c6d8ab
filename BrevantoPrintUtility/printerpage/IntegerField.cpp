/*
 * Reads and writes the number through the default QLocale, and passes on only edits that parse as
 * a whole number.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/printerpage/IntegerField.h"

#include <QLocale>

namespace brevanto::utility {

IntegerField::IntegerField(const QString& placeholder, int width, QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(placeholder);
    setFixedWidth(width);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    onFieldEdited(this, this, [this](const QString&) {
        if (auto v = value()) Q_EMIT valueEdited(*v);
    });
}

std::optional<qint64> IntegerField::value() const {
    bool ok = false;
    const qint64 v = QLocale().toLongLong(text().trimmed(), &ok);
    if (!ok) return std::nullopt;
    return v;
}

void IntegerField::setValue(qint64 v) {
    const std::optional<qint64> shown = value();
    // Compares numbers, not text: in German a typed "1000" already reads as 1000, so it is not
    // rewritten to "1.000" under the cursor.
    if (shown == v) return;
    // Half-typed text ("", "-") stays while the user is in the field.
    if (!shown && hasFocus()) return;
    showFieldText(this, QLocale().toString(v));
}

} // namespace brevanto::utility
