#pragma once
// System symbols ("arrow.left.and.right") drawn in a colour, fitted into a
// box, from the app's symbol map; images are kept per name, size and colour.
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace brevanto::utility {

void drawSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& colour);
// The symbol as an icon of `size` points, for buttons and labels.
QIcon symbolIcon(const QString& name, const QColor& colour, int size = 16);

} // namespace brevanto::utility
