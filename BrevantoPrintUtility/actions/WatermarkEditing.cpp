/*
 * Computes watermark rectangles, opacity and rotation from plain values, without reading or
 * changing the draft. The rectangle functions first normalise their input, so a negative width or
 * height from a stored rectangle does not upset moving, resizing or the size checks.
 */
#include "BrevantoPrintUtility/actions/WatermarkEditing.h"

#include <algorithm>
#include <cmath>

namespace brevanto::utility {

namespace {

constexpr double minimumDragSide = 10;

} // namespace

QRectF normalisedRect(const QRectF& rect) {
    return {std::min(rect.x(), rect.x() + rect.width()), std::min(rect.y(), rect.y() + rect.height()),
            std::fabs(rect.width()), std::fabs(rect.height())};
}

double pictureAspect(const QImage& picture) {
    if (picture.isNull() || picture.height() <= 0) return 1;
    return double(picture.width()) / picture.height();
}

QRectF movedWatermark(const QRectF& start, QPointF translation, double scale) {
    const QRectF r = normalisedRect(start);
    return {r.x() + translation.x() / scale, r.y() + translation.y() / scale, r.width(), r.height()};
}

QRectF resizedWatermark(const QRectF& start, QPointF translation, double scale, bool locked, double aspect) {
    const QRectF r = normalisedRect(start);
    const double width = std::max(minimumDragSide, r.width() + translation.x() / scale);
    // Only the unlocked height has a minimum of its own: at an aspect of 4, the smallest width of
    // 10 gives a height of 2.5. A translation of 40 at scale 2 adds 20 points.
    const double height = locked ? width / aspect : std::max(minimumDragSide, r.height() + translation.y() / scale);
    return {r.x(), r.y(), width, height};
}

double millimetresFromPoints(double points) { return points * 25.4 / 72; }
double pointsFromMillimetres(double mm) { return mm * 72 / 25.4; }

QRectF withWidthMillimetres(const QRectF& rect, double mm, bool locked, double aspect) {
    QRectF r = normalisedRect(rect);
    r.setWidth(pointsFromMillimetres(std::max(mm, 1.0)));
    if (locked) r.setHeight(r.width() / aspect);
    return r;
}

double opacityFromPercent(double percent) { return std::min(std::max(percent / 100, 0.05), 1.0); }

// 270 becomes 0, and −180 becomes −90.
qint64 quarterTurned(qint64 rotation) { return (rotation + 90) % 360; }

QRectF placementOnPage(const QRectF& rect, double pageW, double pageH, double aspect) {
    const QRectF r = normalisedRect(rect);
    if (r.width() >= 1 && r.height() >= 1) return rect;
    // On a page of 600 by 800 with an aspect of 2 this gives 180 by 90, placed at (210, 355).
    const double w = pageW * 0.3, h = w / aspect;
    return {(pageW - w) / 2, (pageH - h) / 2, w, h};
}

} // namespace brevanto::utility
