#include "BrevantoPrintUtility/mainwindow/pieces/Divider.h"

#include <QPainter>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QFrame(parent), orientation_(orientation) {
    // The shape tells assistive technologies and tests a line from a frame;
    // the painting is the divider's own.
    setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    setFrameShadow(QFrame::Plain);
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

QColor Divider::colour(const QPalette& palette) { return cardOutlineColour(palette); }

void Divider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colour(palette()));
}

} // namespace brevanto::utility
