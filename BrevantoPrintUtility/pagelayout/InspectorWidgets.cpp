/*
 * Builds the settings rows and their number fields, and carries values between the text a user
 * types and the number an owner holds. A committed text goes from the line edit to the subclass's
 * commit(), which parses it in the user's locale and emits valueEdited without storing it. Only
 * setValue() changes the held number, so an owner that accepts an edit has to pass it back through
 * there, or the field returns to its old value.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/pagelayout/InspectorWidgets.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/pagelayout/RoundedFill.h"

namespace brevanto::utility {

InspectorCell::InspectorCell(const QString& icon, const QString& title, const std::optional<QString>& help,
                             QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    auto* symbol = new SymbolLabel(icon, textStyleFont(TextStyle::caption).pointSizeF(), ViewColour::secondary);
    symbol->setFixedWidth(16);
    row->addWidget(symbol);
    title_ = new QLabel(title);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textStyleFont(TextStyle::callout));
    setForeground(title_, ViewColour::secondary);
    row->addWidget(title_);
    row->addSpacing(4);
    row->addStretch(1);
    if (content_) row->addWidget(content_);
    setFixedHeight(30);
    // A cell without help text shows its title as the tooltip.
    setToolTip(plainToolTip(help.value_or(title)));
    setAccessibleName(title);
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(1);
    setGraphicsEffect(fade);
}

void InspectorCell::paintEvent(QPaintEvent*) { paintSecondaryFill(*this, 8, 0.10); }

// The cast relies on the opacity effect installed by the constructor; putting another kind of
// graphics effect on the cell would break it.
void InspectorCell::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(isEnabled() ? 1.0 : 0.45);
    QWidget::changeEvent(event);
}

InspectorField::InspectorField(const QString& unit, int width, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(width > 48 ? 4 : 2);
    edit_ = new QLineEdit;
    edit_->setFixedWidth(width);
    edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(edit_);
    unit_ = new QLabel(unit);
    unit_->setTextFormat(Qt::PlainText);
    setForeground(unit_, ViewColour::secondary);
    row->addWidget(unit_);
    // The lambda runs on a later commit, when the subclass is complete, so the pure virtual
    // commit() reaches its override.
    onFieldCommitted(edit_, this, [this] { commit(edit_->text()); });
}

void InspectorField::display(const QString& text) {
    showFieldText(edit_, text);
}

InspectorNumber::InspectorNumber(const QString& unit, QWidget* parent) : InspectorField(unit, 48, parent) {
    display(QLocale().toString(value_));
}

void InspectorNumber::setValue(qint64 value) {
    value_ = value;
    display(QLocale().toString(value));
}

void InspectorNumber::commit(const QString& text) {
    bool ok = false;
    const qint64 v = QLocale().toLongLong(text.trimmed(), &ok);
    // The signal goes out before the text is redrawn: if 500 is typed and a directly connected
    // owner answers with setValue(400), the next line already shows 400.
    if (ok) Q_EMIT valueEdited(v);
    display(QLocale().toString(value_)); // what the owner made of it comes back through setValue
}

InspectorDecimal::InspectorDecimal(const QString& unit, int width, QWidget* parent)
    : InspectorField(unit, width, parent) {
    // Fifteen significant digits keep the binary tail of a double out of the field, so 0.1 reads
    // as 0.1.
    display(QLocale().toString(value_, 'g', 15));
}

void InspectorDecimal::setValue(double value) {
    value_ = value;
    display(QLocale().toString(value, 'g', 15));
}

void InspectorDecimal::commit(const QString& text) {
    bool ok = false;
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    if (ok) Q_EMIT valueEdited(v);
    display(QLocale().toString(value_, 'g', 15));
}

} // namespace brevanto::utility
