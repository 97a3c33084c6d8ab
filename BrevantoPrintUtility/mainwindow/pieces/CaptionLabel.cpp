/*
 * Styles a label once, at construction, and gives it its first text through setCaption, which
 * keeps the shown text and the accessible name in step.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

CaptionLabel::CaptionLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    QFont font = textStyleFont(TextStyle::caption, QFont::Bold);
    font.setCapitalization(QFont::AllUppercase);
    setFont(font);
    setForeground(this, ViewColour::secondary);
    setCaption(text);
}

void CaptionLabel::setCaption(const QString& text) {
    setText(text);
    // A later setText alone would leave the previous caption as the accessible name.
    setAccessibleName(text);
}

} // namespace brevanto::utility
