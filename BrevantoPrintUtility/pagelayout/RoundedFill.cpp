/*
 * Paints an antialiased rounded rectangle over the widget's whole area; it opens its own painter
 * on the widget, so it belongs inside a paint event.
 */
#include "BrevantoPrintUtility/pagelayout/RoundedFill.h"

#include <QPainter>
#include <QPainterPath>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

void paintSecondaryFill(QWidget& widget, qreal radius, qreal opacity) {
    QPainter p(&widget);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget.rect()), radius, radius);
    p.fillPath(path, withOpacity(secondaryColour(widget.palette()), opacity));
}

} // namespace brevanto::utility
