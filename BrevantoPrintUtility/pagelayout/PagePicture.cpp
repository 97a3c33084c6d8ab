/*
 * One test decides whether the picture needs a quarter turn, and the drawing swaps the box's sides
 * by it before scaling, so the fit is measured in the picture's own orientation.
 */
#include "BrevantoPrintUtility/pagelayout/PagePicture.h"

#include <algorithm>

namespace brevanto::utility {

// A square counts as not wide, so a 100 × 100 page with a 300 × 200 picture still reports a turn.
bool pagePictureTurned(const QImage& picture, double pageW, double pageH) {
    return (pageW > pageH) != (picture.width() > picture.height());
}

void drawPagePicture(QPainter& painter, const QImage& picture, double pageW, double pageH, const QRectF& box) {
    if (picture.isNull() || box.width() <= 0 || box.height() <= 0) return;
    const bool turned = pagePictureTurned(picture, pageW, pageH);
    // Fitted without distortion into the box as the picture stands, then
    // turned about the box's centre.
    const double bw = turned ? box.height() : box.width(), bh = turned ? box.width() : box.height();
    const double s = std::min(bw / picture.width(), bh / picture.height());
    const double w = picture.width() * s, h = picture.height() * s;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.translate(box.center());
    if (turned) painter.rotate(90);
    painter.drawImage(QRectF(-w / 2, -h / 2, w, h), picture);
    painter.restore();
}

} // namespace brevanto::utility
