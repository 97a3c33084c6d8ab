/*
 * Computes the canvas size and the page's scale and place in it from the viewport, zoom and page
 * size alone.
 */
#include "BrevantoPrintUtility/actions/PageCanvasGeometry.h"

#include <algorithm>

namespace brevanto::utility {

double zoomedOut(double zoom) { return std::max(zoom - 0.25, minimumZoom); }
double zoomedIn(double zoom) { return std::min(zoom + 0.25, maximumZoom); }

// A 600 by 800 page in a 640 by 440 viewport at zoom 1 gets the scale min(600 / 600, 400 / 800) =
// 0.5, so it shows as 300 by 400 at (170, 20).
PageCanvasGeometry PageCanvasGeometry::make(QSizeF viewport, double zoom, double pageW, double pageH) {
    PageCanvasGeometry g;
    const double factor = std::max(zoom, 1.0);
    g.canvas = QSizeF(viewport.width() * factor, viewport.height() * factor);
    // An empty page keeps the scale 1 instead of dividing by zero.
    if (pageW > 0 && pageH > 0)
        g.scale = std::min((g.canvas.width() - 40) / pageW, (g.canvas.height() - 40) / pageH);
    g.page = QSizeF(pageW * g.scale, pageH * g.scale);
    g.origin = QPointF((g.canvas.width() - g.page.width()) / 2, (g.canvas.height() - g.page.height()) / 2);
    return g;
}

} // namespace brevanto::utility
