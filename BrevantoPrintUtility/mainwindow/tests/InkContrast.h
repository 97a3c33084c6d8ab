#pragma once
// How far a drawn text or symbol stands out from what it is drawn on,
// measured from pixels.
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <optional>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility::test {

// The strongest contrast of any pixel of `image` against its surface, read
// at `surfaceAt` (for a button, the padding left of its text or symbol).
inline qreal inkContrast(const QImage& image, QPoint surfaceAt) {
    const QColor surface = image.pixelColor(surfaceAt);
    qreal most = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) most = std::max(most, contrastRatio(image.pixelColor(x, y), surface));
    return most;
}

// A button's picture, its surface in the padding left of its content.
inline qreal inkContrast(const QImage& button) { return inkContrast(button, QPoint(3, button.height() / 2)); }

// A widget as its window shows it: the ink within the widget's own box
// against the surface read at `surfaceAt` (the widget's coordinates; by
// default just left of it, on what it stands on).
inline qreal inkContrastInWindow(QWidget* w, std::optional<QPoint> surfaceAt = std::nullopt) {
    QWidget* window = w->window();
    const QImage image = window->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect box(w->mapTo(window, QPoint(0, 0)), w->size());
    const QRect shown((QRectF(box).topLeft() * ratio).toPoint(), (QSizeF(box.size()) * ratio).toSize());
    const QPoint at = w->mapTo(window, surfaceAt.value_or(QPoint(-2, w->height() / 2)));
    const QColor surface = image.pixelColor((QPointF(at) * ratio).toPoint());
    qreal most = 1;
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        for (int x = shown.left(); x <= shown.right(); ++x)
            most = std::max(most, contrastRatio(image.pixelColor(x, y), surface));
    return most;
}

} // namespace brevanto::utility::test
