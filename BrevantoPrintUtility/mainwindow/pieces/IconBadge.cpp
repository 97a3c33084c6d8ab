/*
 * Paints one symbol centred on a rounded square, over a vertical gradient of the tint when filled
 * and over a faint wash of it otherwise. The setters store a value and ask for a repaint only when
 * it differs. paintEvent works out everything else afresh from the stored fields, resolving the
 * tint against the current palette each time.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/IconBadge.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"

namespace brevanto::utility {

IconBadge::IconBadge(QString symbol, qreal size, ViewColour tint, bool filled, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), tint_(tint), filled_(filled) {
    // Rounded up so that a fractional size still fits: 33.5 gives a side of 34, and paintEvent
    // then leaves 0.25 free on each side of the square.
    const int side = int(std::ceil(size_));
    setFixedSize(side, side);
    hideFromAccessibility(this);
}

void IconBadge::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void IconBadge::setTint(const ViewColour& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

void IconBadge::setFilled(bool filled) {
    if (filled == filled_) return;
    filled_ = filled;
    update();
}

QSize IconBadge::sizeHint() const {
    const int side = int(std::ceil(size_));
    return {side, side};
}

void IconBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = tint_.resolve(palette());
    const QRectF frame((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    QPainterPath square;
    square.addRoundedRect(frame, cornerRadius(size_), cornerRadius(size_));
    if (filled_) {
        // A gentle shading of the one colour, lighter at the top.
        QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
        gradient.setColorAt(0, tint.lighter(118));
        gradient.setColorAt(1, tint.darker(106));
        p.fillPath(square, gradient);
    } else {
        p.fillPath(square, withOpacity(tint, 0.14));
    }
    const qreal glyph = symbolSize(size_);
    // Asked for at the widget's own pixel ratio; a null pixmap leaves the bare square.
    const QPixmap pm = symbolPixmap(symbol_, glyph, filled_ ? QColor(Qt::white) : tint, devicePixelRatioF());
    if (!pm.isNull()) p.drawPixmap(QPointF(frame.center().x() - glyph / 2, frame.center().y() - glyph / 2), pm);
}

} // namespace brevanto::utility
