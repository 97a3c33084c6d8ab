/*
 * Lays out a title and its value as two labels in one row and keeps a combined accessible name on
 * the row itself. Both setters end in updateAccessibleName, which reads the texts back from the
 * labels, so they can be called in either order.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/CardValueRow.h"

#include <QBoxLayout>
#include <QLabel>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

CardValueRow::CardValueRow(const QString& title, const QString& value, QWidget* parent)
    : QWidget(parent), title_(new QLabel), value_(new QLabel) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    title_->setTextFormat(Qt::PlainText);
    setForeground(title_, ViewColour::secondary);
    value_->setTextFormat(Qt::PlainText);
    value_->setWordWrap(true);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont medium = value_->font();
    medium.setWeight(QFont::Medium);
    value_->setFont(medium);
    title_->setBuddy(value_);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // The value may wrap and shares the spare width with the stretch before it; the title has no
    // stretch factor.
    row->addWidget(value_, 1, Qt::AlignVCenter);
    setTitle(title);
    setValue(value);
}

void CardValueRow::setTitle(const QString& title) {
    title_->setText(title);
    title_->setAccessibleName(title);
    updateAccessibleName();
}

void CardValueRow::setValue(const QString& value) {
    value_->setText(value);
    value_->setAccessibleName(value);
    updateAccessibleName();
}

// During construction this runs twice: first as "Serial number, " while the value is still empty,
// then with both parts.
void CardValueRow::updateAccessibleName() { setAccessibleName(title_->text() + QStringLiteral(", ") + value_->text()); }

} // namespace brevanto::utility
