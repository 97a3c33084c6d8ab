#pragma once
// The page canvas that the watermark and region editors share: a viewport
// enlarged by zoom factors above 1, the page fitted into it with at least 20
// points around it and centred, and the zoom steps of their zoom bars.
#include <QPointF>
#include <QSizeF>

namespace brevanto::utility {

inline constexpr double minimumZoom = 0.25;
inline constexpr double maximumZoom = 6;

double zoomedOut(double zoom);
double zoomedIn(double zoom);

struct PageCanvasGeometry {
    QSizeF canvas;  // the viewport times max(zoom, 1)
    double scale = 1; // displayed points per page point
    QSizeF page;    // the page as displayed
    QPointF origin; // the page's top-left corner in the canvas

    static PageCanvasGeometry make(QSizeF viewport, double zoom, double pageW, double pageH);
};

} // namespace brevanto::utility
