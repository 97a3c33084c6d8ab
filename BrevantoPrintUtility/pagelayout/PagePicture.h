#pragma once
// The rendered PDF page drawn into a page-sized box, turned a quarter turn
// clockwise when the page and the picture disagree about which way is wide
// (a portrait PDF on a landscape layout).
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace brevanto::utility {

bool pagePictureTurned(const QImage& picture, double pageW, double pageH);
void drawPagePicture(QPainter& painter, const QImage& picture, double pageW, double pageH, const QRectF& box);

} // namespace brevanto::utility
