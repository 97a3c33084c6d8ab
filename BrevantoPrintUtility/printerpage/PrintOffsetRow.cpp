#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/printerpage/PrintOffsetRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/printerpage/LabelSizeRules.h"

namespace brevanto::utility {

namespace {

QToolButton* stepButton(const QString& symbol, const QString& name, const QString& objectName) {
    auto* b = new QToolButton;
    b->setObjectName(objectName);
    b->setAccessibleName(name);
    b->setToolTip(plainToolTip(name));
    b->setAutoRepeat(true);
    b->setIcon(symbolIcon(symbol, 12, ViewColour::text));
    return b;
}

} // namespace

PrintOffsetRow::PrintOffsetRow(const QString& label, const QString& objectName, QWidget* parent)
    : SideBySide(parent) {
    setObjectName(objectName);
    // One element for assistive technologies: the label names the row and
    // its field.
    setAccessibleName(label);
    SideBySide::row()->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    label_ = new QLabel(label);
    label_->setTextFormat(Qt::PlainText);
    label_->setObjectName(objectName + QStringLiteral("Label"));
    label_->setAccessibleName(label);
    // The field in the card's column of fields, its steps and its length
    // in millimetres after it.
    CardGroup::markFieldLabel(label_);
    SideBySide::row()->addWidget(label_, 0, Qt::AlignVCenter);
    SideBySide::row()->addLayout(row, 1);

    millimetres_ = new QLabel;
    millimetres_->setObjectName(objectName + QStringLiteral("Millimetres"));
    millimetres_->setTextFormat(Qt::PlainText);
    millimetres_->setFont(withMonospacedDigits(textStyleFont(TextStyle::caption)));
    setForeground(millimetres_, ViewColour::secondary);

    field_ = new QLineEdit;
    field_->setObjectName(objectName + QStringLiteral("Field"));
    field_->setAccessibleName(label);
    field_->setPlaceholderText(localised("0"));
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setFixedWidth(56);
    label_->setBuddy(field_);
    row->addWidget(field_, 0, Qt::AlignVCenter);
    onFieldEdited(field_, this, [this](const QString& text) {
        bool ok = false;
        const qint64 v = QLocale().toLongLong(text.trimmed(), &ok);
        if (!ok || v == value_) return;
        value_ = v;
        updateParts();
        Q_EMIT valueEdited(v);
    });
    // Leaving the field shows the stored value again, in the locale's form.
    connect(field_, &QLineEdit::editingFinished, this, [this] { display(value_); });

    decrease_ = stepButton(QStringLiteral("minus"), localised("Decrease"), objectName + QStringLiteral("Decrease"));
    increase_ = stepButton(QStringLiteral("plus"), localised("Increase"), objectName + QStringLiteral("Increase"));
    connect(decrease_, &QToolButton::clicked, this, [this] { step(false); });
    connect(increase_, &QToolButton::clicked, this, [this] { step(true); });
    auto* steps = new QHBoxLayout;
    steps->setSpacing(0);
    steps->addWidget(decrease_);
    steps->addWidget(increase_);
    row->addLayout(steps);
    row->addWidget(millimetres_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    display(0);
}

PrintOffsetRow::~PrintOffsetRow() {
    // The field loses its focus as the window closes around it, after this
    // row's own part is gone.
    QObject::disconnect(field_, nullptr, this, nullptr);
}

void PrintOffsetRow::present(qint64 value, qint64 dpi) {
    dpi_ = dpi;
    bool ok = false;
    const qint64 typed = QLocale().toLongLong(field_->text().trimmed(), &ok);
    // Half-typed text ("", "-") stays while the user is in the field: the
    // page refreshes as USB and Bonjour printers come and go.
    if (field_->hasFocus() && (!ok || typed == value)) {
        value_ = value;
        updateParts();
        return;
    }
    display(value);
}

void PrintOffsetRow::display(qint64 value) {
    value_ = value;
    const QString text = QLocale().toString(value);
    showFieldText(field_, text);
    updateParts();
}

void PrintOffsetRow::updateParts() {
    millimetres_->setText(offsetMillimetreText(value_, dpi_));
    millimetres_->setAccessibleName(millimetres_->text());
    decrease_->setEnabled(value_ > offsetStepMinimum);
    increase_->setEnabled(value_ < offsetStepMaximum);
}

void PrintOffsetRow::step(bool up) {
    const qint64 next = steppedOffset(value_, up);
    if (next == value_) return;
    display(next);
    Q_EMIT valueEdited(next);
}

} // namespace brevanto::utility
