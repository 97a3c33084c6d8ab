/*
 * Works out where the page, its labels and the crop handles lie, finds what a point falls on, and
 * turns drags into new margins, gaps or crop insets. A drag never writes to the input: it reports
 * through a callback, and the rectangles move only when the owner sets a changed input. The first
 * change call of a drag saves its start value, so the matching ended call must come before the
 * next drag.
 */
#include "BrevantoPrintUtility/pagelayout/PageDiagramGeometry.h"

#include <algorithm>

namespace brevanto::utility {

namespace {

// Widget points, not millimetres, so handles keep their size at every scale. The margin is added
// on both sides: 8 points become 16 to hit.
constexpr double longSide = 30, shortSide = 8, cornerSide = 12, hitMargin = 4;

// A new gap from a drag: none below 0 or when the row has no room left.
double draggedGap(double start, double delta, double largest) {
    // The limit is tested first because a negative one would otherwise pass through min. Start 3,
    // drag 1.3 and limit 10 give 4.3, rounded to 4.5.
    const double v = start + delta;
    if (v <= 0 || largest <= 0) return 0;
    return roundToHalf(std::min(largest, v));
}

} // namespace

double PageDiagramGeometry::drawingScale(double availableW, double availableH, double pageW, double pageH) {
    return std::min(availableW / std::max(1.0, pageW), availableH / std::max(1.0, pageH));
}

DiagramRect PageDiagramGeometry::pageRect(double availableW, double availableH) const {
    const double s = drawingScale(availableW, availableH, input.pageW, input.pageH);
    const double w = input.pageW * s, h = input.pageH * s;
    return {(availableW - w) / 2, (availableH - h) / 2, w, h};
}

std::pair<double, double> PageDiagramGeometry::labelOrigin(int i) const {
    // At least one column, so the division cannot be by zero. With 3 across, label 4 is column 1,
    // row 1.
    const int across = std::max(1, input.across);
    const int c = i % across, r = i / across;
    return {input.marginLeft + c * (input.labelW + input.gapH), input.marginTop + r * (input.labelH + input.gapV)};
}

bool PageDiagramGeometry::labelFits(int i) const {
    auto [x, y] = labelOrigin(i);
    // The tolerance absorbs floating-point error when labels fill the page exactly.
    return x + input.labelW <= input.pageW + 0.01 && y + input.labelH <= input.pageH + 0.01;
}

// The neighbour right of label 0 sets the horizontal gap, the one below it the vertical gap: with
// 3 across, labels 1 and 3.
PageDiagramGeometry::GapRole PageDiagramGeometry::gapRole(int i) const {
    const int across = std::max(1, input.across);
    const int c = i % across, r = i / across;
    if (r == 0 && c == 1 && input.across > 1 && callbacks.onGapH) return GapRole::column;
    if (r == 1 && c == 0 && input.down > 1 && callbacks.onGapV) return GapRole::row;
    return GapRole::none;
}

bool PageDiagramGeometry::labelDraggable(int i) const {
    return static_cast<bool>(callbacks.onMove) || gapRole(i) != GapRole::none;
}

DiagramRect PageDiagramGeometry::handleRect(Handle h, double s) const {
    // Handles lie inside the cropped area, against its edges. Width 100 with insets 10 and 5 at
    // scale 2 gives x0 = 20 and x1 = 190.
    const CropInsets c = clampedCrop();
    const double x0 = c.l * s, x1 = (input.labelW - c.r) * s, y0 = c.t * s, y1 = (input.labelH - c.b) * s;
    const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    switch (h) {
    case Handle::left: return {x0, my - longSide / 2, shortSide, longSide};
    case Handle::right: return {x1 - shortSide, my - longSide / 2, shortSide, longSide};
    case Handle::top: return {mx - longSide / 2, y0, longSide, shortSide};
    case Handle::bottom: return {mx - longSide / 2, y1 - shortSide, longSide, shortSide};
    case Handle::topLeft: return {x0, y0, cornerSide, cornerSide};
    case Handle::topRight: return {x1 - cornerSide, y0, cornerSide, cornerSide};
    case Handle::bottomLeft: return {x0, y1 - cornerSide, cornerSide, cornerSide};
    case Handle::bottomRight: return {x1 - cornerSide, y1 - cornerSide, cornerSide, cornerSide};
    }
    return {};
}

PageDiagramGeometry::Hit PageDiagramGeometry::hitTest(double px, double py, const DiagramRect& page,
                                                      double s) const {
    Hit hit;
    if (!page.contains(px, py) || labelCount() == 0) return hit;
    if (showsCropHandles()) {
        auto [lx, ly] = labelOrigin(0);
        const double ox = page.x + lx * s, oy = page.y + ly * s;
        // Against the drawing order, so a corner handle wins over a side handle where they overlap
        // on a small label.
        for (auto it = allHandles.rbegin(); it != allHandles.rend(); ++it) {
            DiagramRect r = handleRect(*it, s).grown(hitMargin);
            r.x += ox, r.y += oy;
            if (r.contains(px, py)) {
                hit.kind = Hit::Kind::handle, hit.handle = *it, hit.label = 0;
                return hit;
            }
        }
    }
    for (int i = labelCount() - 1; i >= 0; --i) {
        auto [lx, ly] = labelOrigin(i);
        const DiagramRect box{page.x + lx * s, page.y + ly * s, input.labelW * s, input.labelH * s};
        if (box.contains(px, py)) {
            // The topmost label takes the point, whether or not it drags.
            if (labelDraggable(i)) hit.kind = Hit::Kind::label, hit.label = i;
            return hit;
        }
    }
    return hit;
}

// The translation is the whole way since the press, not the step since the last call. A gap role
// takes precedence over moving the grid.
void PageDiagramGeometry::dragLabelChanged(int label, double dx, double dy) {
    if (callbacks.onTouch) callbacks.onTouch();
    const Input& in = input;
    switch (gapRole(label)) {
    case GapRole::column: {
        // Kept for the whole drag, since the owner may feed each reported gap back into the input:
        // start 2 with translations 3, then 4, gives 5, then 6.
        if (!gapStart_) gapStart_ = in.gapH;
        // The room the labels leave, shared by the gaps: (210 - 10 - 3 × 60) / 2 = 10.
        const double largest =
            in.across >= 2 ? (in.pageW - in.marginLeft - in.across * in.labelW) / (in.across - 1) : 0;
        if (callbacks.onGapH) callbacks.onGapH(draggedGap(*gapStart_, dx, largest));
        return;
    }
    case GapRole::row: {
        if (!gapStart_) gapStart_ = in.gapV;
        const double largest = in.down >= 2 ? (in.pageH - in.marginTop - in.down * in.labelH) / (in.down - 1) : 0;
        if (callbacks.onGapV) callbacks.onGapV(draggedGap(*gapStart_, dy, largest));
        return;
    }
    case GapRole::none: break;
    }
    if (!callbacks.onMove) return;
    if (!dragStart_) dragStart_ = {in.marginLeft, in.marginTop};
    const double gridW = std::max(0, in.across - 1) * in.gapH + in.across * in.labelW;
    const double gridH = std::max(0, in.down - 1) * in.gapV + in.down * in.labelH;
    // The upper limit is 0 when the grid is larger than the page, which pins it to the edge. A
    // grid 190 wide on a 210 page stops at 20.
    const double x = std::min(std::max(0.0, dragStart_->first + dx), std::max(0.0, in.pageW - gridW));
    const double y = std::min(std::max(0.0, dragStart_->second + dy), std::max(0.0, in.pageH - gridH));
    callbacks.onMove(roundToHalf(x), roundToHalf(y));
}

void PageDiagramGeometry::dragLabelEnded() {
    // A start value left behind would become the base of the next drag.
    dragStart_.reset();
    gapStart_.reset();
}

void PageDiagramGeometry::dragCropChanged(Handle h, double dx, double dy) {
    // The clamped crop is also what the handles are placed from, so the drag starts where they are
    // seen.
    if (!cropStart_) cropStart_ = clampedCrop();
    if (!callbacks.onCrop) return;
    CropInsets c = *cropStart_;
    const bool left = h == Handle::left || h == Handle::topLeft || h == Handle::bottomLeft;
    const bool right = h == Handle::right || h == Handle::topRight || h == Handle::bottomRight;
    const bool top = h == Handle::top || h == Handle::topLeft || h == Handle::topRight;
    const bool bottom = h == Handle::bottom || h == Handle::bottomLeft || h == Handle::bottomRight;
    // Insets grow inwards: a move to the right adds to the left inset and takes from the right
    // one. A corner changes one horizontal and one vertical inset.
    if (left) c.l += dx;
    if (right) c.r -= dx;
    if (top) c.t += dy;
    if (bottom) c.b -= dy;
    c = c.clamped(input.labelW, input.labelH);
    callbacks.onCrop({roundToHalf(c.l), roundToHalf(c.t), roundToHalf(c.r), roundToHalf(c.b)});
}

void PageDiagramGeometry::dragCropEnded() { cropStart_.reset(); }

} // namespace brevanto::utility
