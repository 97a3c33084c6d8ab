#pragma once
// How far a drawn text or symbol stands out from what it is drawn on,
// measured from pixels.
#include <QImage>

#include <algorithm>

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

} // namespace brevanto::utility::test
