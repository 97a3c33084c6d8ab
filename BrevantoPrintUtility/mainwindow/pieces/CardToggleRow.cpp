/*
 * Draws an animated switch and puts it in a row beside a title and an optional subtitle. The
 * button's checked state is the truth, and knob_ is only the drawn position between 0 (off) and 1
 * (on). A click slides the knob through the animation, while a state set from code moves it there
 * at once. The row keeps no state of its own: it reads and writes the switch and forwards its
 * clicks.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    animation_.setDuration(120);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        knob_ = v.toReal();
        update();
    });
}

void ToggleSwitch::checkStateSet() {
    // Stop comes first: a running slide would otherwise overwrite the knob position at its next
    // tick.
    animation_.stop();
    knob_ = isChecked() ? 1 : 0;
    update();
}

void ToggleSwitch::nextCheckState() {
    QAbstractButton::nextCheckState();
    if (!isVisible()) return;
    // The base call has already flipped the state, so the slide starts at the opposite end:
    // turning on runs from 0 to 1.
    animation_.setStartValue(isChecked() ? 0.0 : 1.0);
    animation_.setEndValue(isChecked() ? 1.0 : 0.0);
    animation_.start();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal r = track.height() / 2;
    const QPalette pal = palette();
    QColor off = withOpacity(secondaryColour(pal), 0.35);
    QColor on = accentColour(pal);
    if (!isEnabled()) {
        off = withOpacity(off, 0.5);
        on = withOpacity(on, 0.5);
    }
    p.setPen(hasFocus() ? QPen(withOpacity(on, 0.6), 1.5) : QPen(Qt::NoPen));
    p.setBrush(mixColours(off, on, knob_));
    p.drawRoundedRect(track, r, r);
    const qreal d = track.height() - 4;
    // At 38 by 22 the track is 36 by 20 from x 1 and the knob is 16 wide, so x runs from 3 (off)
    // to 19 (on), leaving 2 free at either end.
    const qreal x = track.left() + 2 + (track.width() - 4 - d) * knob_;
    p.setPen(QPen(withOpacity(Qt::black, 0.15), 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

CardToggleRow::CardToggleRow(const QString& title, std::optional<QString> subtitle, bool isOn, QWidget* parent)
    : QWidget(parent), title_(new QLabel), subtitle_(new QLabel), switch_(new ToggleSwitch) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    subtitle_->setFont(textStyleFont(TextStyle::caption));
    setForeground(subtitle_, ViewColour::secondary);
    title_->setBuddy(switch_);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    row->addLayout(column, 1);
    row->addWidget(switch_, 0, Qt::AlignTop);
    switch_->setChecked(isOn);
    setTitle(title);
    setSubtitle(subtitle);
    // Uses clicked and not the button's own toggled, which setChecked would also emit and so
    // report changes made through setOn.
    connect(switch_, &QAbstractButton::clicked, this, &CardToggleRow::toggled);
}

bool CardToggleRow::isOn() const { return switch_->isChecked(); }

void CardToggleRow::setOn(bool on) { switch_->setChecked(on); }

void CardToggleRow::setTitle(const QString& title) {
    title_->setText(title);
    title_->setAccessibleName(title);
    switch_->setAccessibleName(title);
}

void CardToggleRow::setSubtitle(const std::optional<QString>& subtitle) {
    subtitle_->setText(subtitle.value_or(QString()));
    // Hidden without a subtitle, so the column leaves no gap for it; an empty string still counts
    // as a subtitle.
    subtitle_->setVisible(subtitle.has_value());
    switch_->setAccessibleDescription(subtitle.value_or(QString()));
}

} // namespace brevanto::utility
