/*
 * Builds labels fixed to plain text and returns them without a parent, so the caller has to put
 * them in a layout or otherwise take ownership.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/PlainLabel.h"

#include <QLabel>

namespace brevanto::utility {

QLabel* plainLabel(const QString& text, TextStyle style, QFont::Weight weight) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textStyleFont(style, weight));
    return label;
}

QLabel* plainLabel(const QString& text, const QString& objectName) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(objectName);
    // Set once: a later setText does not change this name.
    label->setAccessibleName(text);
    return label;
}

} // namespace brevanto::utility
