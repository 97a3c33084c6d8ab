/*
 * A clickable row that shows an optional image, a line of text and a chevron, and behaves as one
 * button. The child labels draw the content while paintEvent adds the hover, pressed and focus
 * looks behind them. Changes to the title or the summary both pass through rename, which keeps the
 * accessible name current.
 */
#include "BrevantoPrintUtility/printerpage/SummaryRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

SummaryRow::SummaryRow(const QString& text, QWidget* parent)
    : QAbstractButton(parent), image_(new QLabel), text_(new QLabel),
      chevron_(new SymbolLabel(QStringLiteral("chevron.right"),
                               QFontMetricsF(textStyleFont(TextStyle::caption)).height(), ViewColour::secondary)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    // The parts are drawn only: every click goes to the button.
    for (QWidget* part : std::initializer_list<QWidget*>{image_, text_, chevron_})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Stays hidden, and takes no space in the row, until setImage receives a real image.
    image_->hide();
    // Keeps text that looks like markup from being interpreted, so it appears as typed.
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(textStyleFont(TextStyle::body));
    // Tertiary: the secondary colour, lighter still.
    chevron_->setColour(ViewColour(withOpacity(secondaryColour(palette()), 0.7)));
    row->addWidget(image_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(chevron_, 0, Qt::AlignVCenter);
    setSummary(text);
}

void SummaryRow::setSummary(const QString& text) {
    text_->setText(text);
    // The button's own text is kept equal to the label's, although only the label draws it.
    setText(text);
    rename();
}

void SummaryRow::setTitle(const QString& title) {
    title_ = title;
    rename();
}

void SummaryRow::rename() {
    const QString text = summary();
    // With title "Sizes" and text "4" the name reads "Sizes: 4" before translation; if either is
    // empty, the other stands alone without the colon.
    setAccessibleName(title_.isEmpty() ? text : text.isEmpty() ? title_ : localised("%@: %@", title_.toStdString(), text.toStdString()));
}

QString SummaryRow::summary() const { return text_->text(); }

void SummaryRow::setImage(const QImage& image, int side) {
    if (image.isNull()) {
        image_->hide();
        return;
    }
    // Scaled to device pixels: side 20 on a display with ratio 2 gives 40 by 40. An image that is
    // not square is stretched to fit.
    QPixmap pixmap = QPixmap::fromImage(image.scaled(QSize(side, side) * devicePixelRatioF(), Qt::IgnoreAspectRatio,
                                                     Qt::SmoothTransformation));
    // Without the ratio, those 40 pixels would count as 40 units and overflow the 20-unit label.
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    image_->setFixedSize(side, side);
    image_->setPixmap(pixmap);
    image_->show();
}

// The vertical policy is fixed, so the height of this hint is the height of the row.
QSize SummaryRow::sizeHint() const { return layout()->sizeHint(); }
QSize SummaryRow::minimumSizeHint() const { return layout()->minimumSize(); }

void SummaryRow::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SummaryRow::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SummaryRow::paintEvent(QPaintEvent*) {
    // Plain: no bezel; a faint wash while pressed or hovered, and the
    // style's focus frame for the keyboard.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() || hovered_) {
        p.setPen(Qt::NoPen);
        // Pressed wins over hovered when both hold: 0.18 opacity instead of 0.08.
        p.setBrush(withOpacity(secondaryColour(palette()), isDown() ? 0.18 : 0.08));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

} // namespace brevanto::utility
