#pragma once
// The watermark editor's rules for the draft's placement fields: drags on
// the canvas, the millimetre and opacity fields, the quarter turn, and the
// placement on a newly loaded page. Rectangles are in page points, origin
// top-left, y growing downwards.
#include <QImage>
#include <QPointF>
#include <QRectF>

namespace brevanto::utility {

// Smallest x and y, width and height made positive.
QRectF normalisedRect(const QRectF& rect);

// Width over height of the picture; 1 without one or without height.
double pictureAspect(const QImage& picture);

// The start rectangle moved by a drag's translation in displayed points at
// page scale `scale`; nothing bounds it.
QRectF movedWatermark(const QRectF& start, QPointF translation, double scale);
// Resized from its top-left corner: width at least 10 points; the height
// follows the width through `aspect` when locked, else at least 10 points.
QRectF resizedWatermark(const QRectF& start, QPointF translation, double scale, bool locked, double aspect);

double millimetresFromPoints(double points);
double pointsFromMillimetres(double mm);
// The Width field's entry: at least 1 mm; the height follows when locked.
QRectF withWidthMillimetres(const QRectF& rect, double mm, bool locked, double aspect);

// The opacity field's percent as an opacity, 0.05…1.
double opacityFromPercent(double percent);
// A quarter turn clockwise; the remainder keeps the sign of the dividend.
qint64 quarterTurned(qint64 rotation);

// The rectangle for a newly loaded page: one under 1 point either way is
// replaced by one 0.3 of the page wide, at the picture's aspect, centred.
QRectF placementOnPage(const QRectF& rect, double pageW, double pageH, double aspect);

} // namespace brevanto::utility
