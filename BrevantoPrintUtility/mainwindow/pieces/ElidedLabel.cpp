#include "BrevantoPrintUtility/mainwindow/pieces/ElidedLabel.h"

#include <QEvent>
#include <QPainter>

#include "BrevantoPrintUtility/app/TextRoom.h"

namespace brevanto::utility {

ElidedLabel::ElidedLabel(QString text, Qt::TextElideMode mode, QWidget* parent)
    : QFrame(parent), text_(std::move(text)), mode_(mode) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QString ElidedLabel::displayedText() const {
    return fontMetrics().elidedText(text_, mode_, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    const QMargins m = contentsMargins();
    return {fm.horizontalAdvance(text_) + m.left() + m.right() + 1, lineHeight(font()) + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {m.left() + m.right(), lineHeight(font()) + m.top() + m.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    // The marks above capitals and below the line get their room, and are
    // drawn into it: a line laid out a fraction of a pixel taller than the
    // font's height (as at 200 %) would otherwise be clipped to the line's
    // box, and they lie outside it.
    const InkRoom room = inkRoom(font());
    p.drawText(contentsRect().adjusted(0, room.above, 0, -room.below),
               int(alignment_) | Qt::TextSingleLine | Qt::TextDontClip, displayedText());
}

void ElidedLabel::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateGeometry();
}

} // namespace brevanto::utility
