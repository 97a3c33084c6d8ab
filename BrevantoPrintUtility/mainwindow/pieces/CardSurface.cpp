/*
 * Keeps the card's inset in the widget's contents margins and zeroes the margins of its layout, so
 * that the two never add up. The zeroing happens in setInset and setLayout and again on a layout
 * request, because a layout built directly on the card bypasses setLayout. Painting passes the
 * selection as exactly 0 or 1, so a change shows at once, without a blend.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/CardSurface.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

CardSurface::CardSurface(qreal cornerRadius, int inset, bool selected, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius), inset_(inset), selected_(selected) {
    setContentsMargins(inset_, inset_, inset_, inset_);
}

void CardSurface::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void CardSurface::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

void CardSurface::setInset(int inset) {
    inset_ = inset;
    setContentsMargins(inset_, inset_, inset_, inset_);
    if (layout()) layout()->setContentsMargins(0, 0, 0, 0);
}

void CardSurface::setLayout(QLayout* layout) {
    QWidget::setLayout(layout);
    // The layout must not be null, since it is dereferenced here.
    layout->setContentsMargins(0, 0, 0, 0);
}

bool CardSurface::event(QEvent* event) {
    // A layout made with `new QVBoxLayout(card)` brings the style's margins;
    // the card's own inset is the only margin.
    if (event->type() == QEvent::LayoutRequest && layout() && !layout()->contentsMargins().isNull())
        layout()->setContentsMargins(0, 0, 0, 0);
    return QWidget::event(event);
}

void CardSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCardSurface(p, QRectF(rect()), palette(), selected_ ? 1.0 : 0.0, cornerRadius_);
}

} // namespace brevanto::utility
